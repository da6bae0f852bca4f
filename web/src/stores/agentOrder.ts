// The sidebar's order of agents, shared by the sidebar itself, the numbered hotkeys and the
// lifecycle actions: workspace groups first (in the user's order, then new ones as they appear),
// free agents last, each in the order the agents arrived. Pure.
import { normalizePath } from '../lib/agentUtils';

interface Groupable {
  workspace_path: string | null;
}

export interface WorkspaceGroupOf<A> {
  /** The normalised workspace path. */
  key: string;
  agents: A[];
}

export interface GroupedAgents<A> {
  groups: WorkspaceGroupOf<A>[];
  free: A[];
}

/** The group key of a workspace agent, or null for a free agent. */
export function workspaceKey(agent: Groupable): string | null {
  return typeof agent.workspace_path === 'string' && agent.workspace_path.length > 0
    ? normalizePath(agent.workspace_path)
    : null;
}

/**
 * Groups agents by workspace. Every path of `workspaceOrder` has a group, also an empty one, so a
 * workspace stays visible after its last agent is removed until the workspace itself is removed.
 */
export function groupAgentsByWorkspace<A extends Groupable>(
  agents: readonly A[],
  workspaceOrder: readonly string[],
): GroupedAgents<A> {
  const byKey = new Map<string, A[]>();
  for (const key of workspaceOrder) byKey.set(key, []);
  const free: A[] = [];
  for (const agent of agents) {
    const key = workspaceKey(agent);
    if (key === null) {
      free.push(agent);
      continue;
    }
    const members = byKey.get(key);
    if (members) members.push(agent);
    else byKey.set(key, [agent]);
  }
  // A Map keeps insertion order: the ordered paths first, then keys in order of first appearance.
  return { groups: [...byKey].map(([key, members]) => ({ key, agents: members })), free };
}

/** Agents in sidebar order. */
export function orderAgents<A extends Groupable>(agents: readonly A[], workspaceOrder: readonly string[]): A[] {
  const { groups, free } = groupAgentsByWorkspace(agents, workspaceOrder);
  return [...groups.flatMap((group) => group.agents), ...free];
}

/** Moves the item at `from` to `to` (remove, then insert); out-of-range indexes change nothing. */
export function moveItem<T>(items: readonly T[], from: number, to: number): T[] {
  if (from === to || from < 0 || to < 0 || from >= items.length || to >= items.length) return [...items];
  const moved = [...items];
  const [item] = moved.splice(from, 1);
  moved.splice(to, 0, item);
  return moved;
}
