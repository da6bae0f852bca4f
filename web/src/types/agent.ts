// Agent records as the core sends them (snake_case members, PascalCase variants).

export type AgentType = 'ClaudeCode' | 'Codex';

export type GitStatus = 'None' | 'Committed' | 'Merging' | 'Merged' | 'Conflicted' | 'PrCreated';

/** The wire form of an agent's state: an object with a `type`, plus `message` for errors. */
export type AgentStateValue = { type: 'Init' } | { type: 'Idle' } | { type: 'Error'; message: string };

/** One agent as the core reports it; the page keeps it whole and passes every member on. */
export interface AgentInfo {
  id: string;
  name: string;
  state: AgentStateValue;
  agent_type: AgentType;
  workspace_path: string | null;
  worktree_path: string | null;
  /** RFC 3339 UTC date-time of the last start of the agent's program. */
  started_at: string;
  files_changed: number;
  source_branch: string | null;
  worktree_branch: string | null;
  git_status: GitStatus;
  commit_hash: string | null;
  pr_url: string | null;
  pre_merge_hash: string | null;
  /** Whole seconds since the Unix epoch of the last merge. */
  merge_timestamp: number | null;
}

/** The lower-cased state the page works with. */
export type AgentStateName = 'init' | 'idle' | 'error' | (string & {});

/** An agent as the store keeps it: the core's record plus the state as the page reads it. */
export interface StoreAgent extends AgentInfo {
  _state: AgentStateName;
  _errorMessage?: string;
}

/** An agent's total inserted and deleted lines, as the diff poll last reported them. */
export interface DiffSummary {
  insertions: number;
  deletions: number;
}

/**
 * The answer of remove_agent: null, or the branch made for commits that only the agent's worktree
 * held on a detached HEAD, which would otherwise have been lost with the worktree.
 */
export type RemovalAnswer = { kept_branch: string } | null;
