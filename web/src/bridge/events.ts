// The events the core and the window send to the page: their names and payloads (snake_case
// members as the core writes them), and a typed subscription for the page parts that listen.
import { listen, type Unlisten } from './invoke';
import type { AgentInfo } from '../types/agent';
import type { ConflictInfo } from '../types/git';
import type { RunHealth } from '../types/records';
import type { WindowSize } from './transport';

export const AGENT_STATE_CHANGED = 'agent-state-changed';
export const AGENT_OUTPUT = 'agent-output';
export const AGENT_SPAWNED = 'agent-spawned';
export const AGENT_REMOVED = 'agent-removed';
export const GIT_STATUS_CHANGED = 'git-status-changed';
export const MERGE_CONFLICT = 'merge-conflict';
export const MERGE_PROGRESS = 'merge-progress';
export const MERGE_STASH = 'merge-stash';
export const PR_CREATED = 'pr-created';
export const PUSH_COMPLETED = 'push-completed';
export const AGENT_EVENT = 'agent-event';
export const RUN_OUTPUT = 'run-output';
export const RUN_STATE_CHANGED = 'run-state-changed';
export const RUN_URL_DETECTED = 'run-url-detected';
export const RUN_EXITED = 'run-exited';
export const SHELL_OUTPUT = 'shell-output';
export const SHELL_EXITED = 'shell-exited';
export const CONFIRM_CLOSE = 'confirm-close';
export const WINDOW_RESIZED = 'window-resized';
export const UPDATE_DOWNLOAD_PROGRESS = 'update-download-progress';

/** One read of a terminal: `agent_id` is the agent's, the run's or the shell's id. */
export interface TerminalOutputPayload {
  agent_id: string;
  data: string;
}

export interface AgentRemovedPayload {
  agent_id: string;
}

/** The inner event of `agent-event`, told apart by its `type`. */
export type AgentEventBody =
  | { type: 'SkillInvoked'; skill: string }
  | { type: 'TitleInferred'; title: string }
  /** `replaces`: the address reported while the output paused, which this one continues. */
  | { type: 'UrlDetected'; url: string; port: number; replaces?: string }
  | { type: 'CommitMessageGenerated'; message: string }
  | { type: 'CommitMessageFailed' }
  | { type: 'MergeMessageGenerated'; message: string }
  | { type: 'MergeMessageFailed' }
  | { type: 'PrDescriptionGenerated'; message: string }
  | { type: 'PrDescriptionFailed' }
  | { type: 'WorkspacePrDescriptionGenerated'; message: string }
  | { type: 'WorkspacePrDescriptionFailed' };

export interface AgentEventPayload {
  /** The agent's id; for `UrlDetected` the run's id; for workspace texts "workspace-..." */
  agent_id: string;
  event: AgentEventBody;
}

/** `merge_agent` stopped on conflicts; the same list as its answer's `conflicts`. */
export interface MergeConflictPayload {
  agent_id: string;
  conflicts: ConflictInfo[];
}

/**
 * The user's uncommitted changes that a merge put aside came home once that merge ended (a commit,
 * an abort, or at start after the program ended mid-merge), or could not: then they stay in the
 * stash under `stash_id`, and `files` are left in conflict. `message` says so in full.
 */
export interface MergeStashPayload {
  workspace_path: string;
  agent_id: string | null;
  stash_id: string;
  restored: boolean;
  files: string[];
  message: string;
}

/** `merge_all_safe` merged one more agent. */
export interface MergeProgressPayload {
  /** Agents merged so far in this run, this one included. */
  current: number;
  /** Candidates the run started with. */
  total: number;
  agent_name: string;
}

/** `create_pr` opened (or found) the agent's pull request; `pr_number` is null when it was found. */
export interface PrCreatedPayload {
  agent_id: string;
  pr_url: string | null;
  pr_number: number | null;
}

/** `push_branch` pushed a branch. */
export interface PushCompletedPayload {
  branch: string;
  remote: string;
}

export interface RunStateChangedPayload {
  run_id: string;
  agent_id: string;
  health: RunHealth;
}

export interface RunUrlDetectedPayload {
  run_id: string;
  url: string;
}

/** One report of `download_update`: its start (with the size when the server states it), each
 * received chunk, and its end. */
export type UpdateDownloadProgressPayload =
  | { event: 'Started'; content_length: number | null }
  | { event: 'Progress'; chunk_length: number }
  | { event: 'Finished' };

/** Every event's payload by name. */
export interface EventPayloads {
  [AGENT_STATE_CHANGED]: AgentInfo;
  [AGENT_OUTPUT]: TerminalOutputPayload;
  [AGENT_SPAWNED]: AgentInfo;
  [AGENT_REMOVED]: AgentRemovedPayload;
  [GIT_STATUS_CHANGED]: AgentInfo;
  [MERGE_CONFLICT]: MergeConflictPayload;
  [MERGE_PROGRESS]: MergeProgressPayload;
  [MERGE_STASH]: MergeStashPayload;
  [PR_CREATED]: PrCreatedPayload;
  [PUSH_COMPLETED]: PushCompletedPayload;
  [AGENT_EVENT]: AgentEventPayload;
  [RUN_OUTPUT]: TerminalOutputPayload;
  [RUN_STATE_CHANGED]: RunStateChangedPayload;
  [RUN_URL_DETECTED]: RunUrlDetectedPayload;
  /** The run session's record as its terminal reader builds it at the end of output. */
  [RUN_EXITED]: AgentInfo;
  [SHELL_OUTPUT]: TerminalOutputPayload;
  /** The shell session's record: `id` is the shell id, `name` "Shell"; no `agent_id` member. */
  [SHELL_EXITED]: AgentInfo;
  [CONFIRM_CLOSE]: null;
  [WINDOW_RESIZED]: WindowSize;
  [UPDATE_DOWNLOAD_PROGRESS]: UpdateDownloadProgressPayload;
}

export type EventName = keyof EventPayloads;

/**
 * Subscribes to one event with its payload typed. The payload is what the sender wrote; handlers
 * that must not fail on a malformed one check the members they read.
 */
export function listenTo<E extends EventName>(
  event: E,
  handler: (payload: EventPayloads[E]) => void,
): Promise<Unlisten> {
  return listen<EventPayloads[E]>(event, handler);
}
