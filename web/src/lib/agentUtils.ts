// Small shared pieces of the page's agent handling: limits, the reading of an agent's state,
// workspace path keys, and the recognition of skill words and bare confirmations in a task line.
// Everything here is pure and never fails.
import type { AgentStateName } from '../types/agent';

/** Chunks kept per conversation buffer and per run output buffer. */
export const MAX_OUTPUT_CHUNKS = 5000;
/**
 * Characters (UTF-16 code units) kept per output buffer: the oldest chunks are dropped beyond
 * this, so an agent that prints without end costs a bounded amount of memory (at most 4 MB, plus
 * the newest chunk) however large its chunks. It still refills a terminal that mounts with its
 * whole scrollback (`TERMINAL_SCROLLBACK` lines) at 400 characters a line, escapes included.
 */
export const MAX_OUTPUT_CHARACTERS = 2_000_000;
/**
 * Characters kept of an agent's conversation output. Its terminal takes the output as it arrives
 * and keeps it (conversationScreens.ts), so the page keeps only a little more than the session
 * saves of an agent whose screen it does not take (256 Ki characters; old chunks are dropped
 * whole, so the margin keeps that much there): an agent quiet for long costs little.
 */
export const MAX_CONVERSATION_CHARACTERS = 384 * 1024;
/** An agent's last-output time is recorded at most this often while its output keeps coming. */
export const LAST_OUTPUT_RESOLUTION_MS = 500;
/** Lines of scrollback of every terminal pane (conversation, shell, run). */
export const TERMINAL_SCROLLBACK = 5000;
/**
 * Output newer than this means the agent is still working; output after a longer silence
 * without a new task does not count as work, and a result older than this is finished.
 */
export const WORKING_WINDOW_MS = 3000;
/** Recent workspaces kept in the preferences by the quick spawn. */
export const MAX_RECENT_WORKSPACES = 5;
/** The longest typed line the input tracker keeps per agent, in UTF-16 code units. */
export const TYPED_INPUT_LIMIT = 500;

export interface ParsedAgentState {
  state: AgentStateName;
  errorMessage?: string;
}

/** Reads the `state` member of an agent record, whatever shape it arrived in. */
export function parseAgentState(value: unknown): ParsedAgentState {
  if (typeof value === 'string') return { state: value.toLowerCase() };
  if (typeof value === 'object' && value !== null && 'type' in value) {
    const { type, message } = value as { type: unknown; message?: unknown };
    if (type === 'Error') {
      return typeof message === 'string' ? { state: 'error', errorMessage: message } : { state: 'error' };
    }
    if (typeof type === 'string') return { state: type.toLowerCase() };
  }
  return { state: 'init' };
}

/**
 * The key of a workspace group: forward slashes, a lower-case drive letter, and no trailing
 * slash, so that the same folder written two ways groups once.
 */
export function normalizePath(path: string): string {
  let normalized = path.replace(/\\/g, '/');
  if (/^[A-Z]:\//.test(normalized)) normalized = normalized[0].toLowerCase() + normalized.slice(1);
  if (normalized.endsWith('/')) normalized = normalized.slice(0, -1);
  return normalized;
}

/**
 * True for an agent that still works in a workspace: it has one and its work is not merged.
 * Free and merged agents are left out of file counts, diff summaries and change lists.
 */
export function isActiveWorkspaceAgent(agent: { workspace_path?: unknown; git_status?: unknown }): boolean {
  return typeof agent.workspace_path === 'string' && agent.workspace_path.length > 0 && agent.git_status !== 'Merged';
}

// Words that follow a slash in ordinary paths and are never skills.
const NOT_SKILLS = new Set([
  'src',
  'tmp',
  'dev',
  'usr',
  'bin',
  'etc',
  'var',
  'home',
  'opt',
  'lib',
  'node-modules',
  'dist',
  'build',
  'out',
  'public',
  'assets',
  'config',
]);

const CONFIRMATIONS = new Set(['', 'yes', 'y', 'ok', 'sure', 'yeah', 'yep', 'go', 'do it', 'please']);

/**
 * The skill words a task line names (a slash at the start or after white space, then a
 * lower-case word), each once, in order of first appearance.
 */
export function extractSkillsFromMessage(line: string): string[] {
  const skills: string[] = [];
  for (const match of line.matchAll(/(^|\s)\/([a-z][a-z0-9-]*)/g)) {
    const word = match[2];
    if (word.length >= 2 && !NOT_SKILLS.has(word) && !skills.includes(word)) skills.push(word);
  }
  return skills;
}

/** True when the line is a bare confirmation such as "yes", "ok" or an empty line. */
export function isConfirmation(line: string): boolean {
  return CONFIRMATIONS.has(line.trim().toLowerCase());
}
