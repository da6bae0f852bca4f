// What a sidebar row says about an agent: its status label, elapsed time, colour and attention
// dot, derived from the agent's state and the task and output times the store records. Pure.
import { WORKING_WINDOW_MS } from './agentUtils';

export type StatusColorRole = 'error' | 'dimmed' | 'working' | 'waiting';

export interface AgentStatus {
  label: 'Error' | 'Done' | 'Ready' | 'Working' | 'Complete';
  /** The elapsed text, or null when the label stands alone. */
  elapsed: string | null;
  colorRole: StatusColorRole;
  /** True when the row shows the attention dot. */
  dot: boolean;
}

/** "0s", "59s", "1m 15s", "1h 2m": the coarser the longer, never negative. */
export function formatElapsed(seconds: number): string {
  const total = Math.max(0, Math.floor(seconds));
  if (total < 60) return `${total}s`;
  const minutes = Math.floor(total / 60);
  if (minutes < 60) return `${minutes}m ${total % 60}s`;
  return `${Math.floor(minutes / 60)}h ${minutes % 60}m`;
}

function secondsBetween(fromMs: number, toMs: number): string {
  return formatElapsed(Math.floor((toMs - fromMs) / 1000));
}

/**
 * The row status. `state` is the store's lower-cased state; times are milliseconds since the
 * epoch, undefined when not recorded. A running agent with no task is "Ready" even while it
 * prints, because only a submitted task makes output count as work.
 */
export function getAgentStatus(
  state: string,
  taskStartedAt: number | undefined,
  lastOutputAt: number | undefined,
  now: number,
  acknowledged: boolean,
): AgentStatus {
  if (state === 'error') return { label: 'Error', elapsed: null, colorRole: 'error', dot: false };
  if (state === 'idle') {
    return { label: 'Done', elapsed: null, colorRole: 'dimmed', dot: lastOutputAt !== undefined && !acknowledged };
  }
  if (taskStartedAt === undefined) return { label: 'Ready', elapsed: null, colorRole: 'dimmed', dot: false };
  if (lastOutputAt === undefined || now - lastOutputAt <= WORKING_WINDOW_MS) {
    return { label: 'Working', elapsed: secondsBetween(taskStartedAt, now), colorRole: 'working', dot: false };
  }
  return {
    label: 'Complete',
    elapsed: secondsBetween(taskStartedAt, Math.max(taskStartedAt, lastOutputAt)),
    colorRole: 'waiting',
    dot: !acknowledged,
  };
}

/** The store's per-agent time maps: agent id to milliseconds since the epoch. */
export type TimeMap = Readonly<Record<string, number | undefined>>;

/**
 * Unread: a finished task the user has not looked at. Without a task-start map the task
 * condition is dropped (callers that only know the output times).
 */
export function isUnread(
  agentId: string,
  acknowledged: ReadonlySet<string>,
  lastOutput: TimeMap,
  now: number,
  taskStartedAt?: TimeMap,
): boolean {
  if (acknowledged.has(agentId)) return false;
  if (taskStartedAt && taskStartedAt[agentId] === undefined) return false;
  const last = lastOutput[agentId];
  return last !== undefined && now - last > WORKING_WINDOW_MS;
}

/**
 * The next (or previous) unread agent after the selected one, wrapping around, the selected
 * agent itself last; the first unread agent when nothing is selected; null when none is unread.
 */
export function findNextUnread(
  agents: ReadonlyArray<{ id: string }>,
  acknowledged: ReadonlySet<string>,
  lastOutput: TimeMap,
  selectedId: string | null,
  direction: 'next' | 'prev',
  taskStartedAt?: TimeMap,
  now: number = Date.now(),
): string | null {
  const count = agents.length;
  if (count === 0) return null;
  const unread = (index: number) => isUnread(agents[index].id, acknowledged, lastOutput, now, taskStartedAt);
  const first = agents.findIndex((_, index) => unread(index));
  if (first < 0) return null;
  if (selectedId === null) return agents[first].id;
  const step = direction === 'next' ? 1 : -1;
  let start = agents.findIndex((agent) => agent.id === selectedId);
  // A selected agent that is not in the list (removed meanwhile) counts as standing just outside
  // the end the walk starts from, so "next" tests the first agent first and "prev" the last.
  if (start < 0) start = step > 0 ? -1 : count;
  for (let offset = 1; offset <= count; offset += 1) {
    const index = (((start + step * offset) % count) + count) % count;
    if (unread(index)) return agents[index].id;
  }
  return null;
}

/** The last segment of a workspace path, or the whole path when that segment is empty. */
export function workspaceDisplayName(path: string): string {
  let normalized = path.replace(/\\/g, '/');
  if (normalized.endsWith('/')) normalized = normalized.slice(0, -1);
  const segment = normalized.slice(normalized.lastIndexOf('/') + 1);
  return segment === '' ? path : segment;
}
