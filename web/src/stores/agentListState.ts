// The agents as the core last reported them, in the order they arrived, and the sidebar around
// them: the selection, the workspace groups' order and folding, the next free agent's name and the
// agent types that start. Pure changes; the store applies them.
import {
  entryOf,
  hasEntry,
  onlyChanges,
  withEntry,
  withMember,
  withoutEntry,
  withoutMember,
  type IdMap,
} from '../lib/copyOnWrite';
import { WORKING_WINDOW_MS, normalizePath, parseAgentState } from '../lib/agentUtils';
import type { AgentInfo, StoreAgent } from '../types/agent';
import { readyChanges, type AgentTaskState } from './agentTaskState';

export interface AgentListState {
  /** Every agent known to the page, in the order added; at most one entry per id. */
  agents: readonly StoreAgent[];
  /** The latest record that arrived for an agent not yet in `agents`. */
  pendingStateChanges: IdMap<AgentInfo>;
  /** The selected agent; it may name an agent that has not arrived yet. */
  selectedAgentId: string | null;
  /** Normalized workspace paths in the order of the sidebar's groups. */
  workspaceOrder: readonly string[];
  collapsedWorkspaces: ReadonlySet<string>;
  nextAgentNumber: number;
  availableAgentTypes: readonly string[];
}

export interface AgentListActions {
  addAgent(info: AgentInfo): void;
  updateAgent(info: AgentInfo): void;
  onAgentRemoved(agentId: string): void;
  selectAgent(agentId: string | null): void;
  /** "Free Agent", then "Free Agent 2", "Free Agent 3", ... */
  getNextAgentName(): string;
  toggleWorkspaceCollapse(normalizedPath: string): void;
}

export function initialListState(): AgentListState {
  return {
    agents: [],
    pendingStateChanges: {},
    selectedAgentId: null,
    workspaceOrder: [],
    collapsedWorkspaces: new Set(),
    nextAgentNumber: 1,
    availableAgentTypes: ['ClaudeCode'],
  };
}

/**
 * A record as an event brought it, over what was known before: the members the event carries
 * replace the known ones, the others stay. The record of a program's end carries no git members
 * (the terminal session cannot know them), so a pull request's address or a merge survive it.
 */
export function withKnownMembers(known: AgentInfo | undefined, info: AgentInfo): AgentInfo {
  if (!known) return info;
  const { _state: _knownState, _errorMessage: _knownError, ...members } = known as StoreAgent;
  return { ...members, ...info };
}

/** The store's record of an agent: the core's record with its state as the page reads it. */
export function toStoreAgent(info: AgentInfo): StoreAgent {
  const { state, errorMessage } = parseAgentState(info.state);
  const agent: StoreAgent = { ...info, _state: state };
  if (errorMessage !== undefined) agent._errorMessage = errorMessage;
  return agent;
}

type ListChange = AgentListState | Partial<AgentListState>;

/** A new agent, from the record parked by an earlier state change when there is one. */
export function addedAgent(state: AgentListState, info: AgentInfo): ListChange {
  if (state.agents.some((agent) => agent.id === info.id)) return state;
  const record = withKnownMembers(info, entryOf(state.pendingStateChanges, info.id) ?? info);
  const workspace = typeof info.workspace_path === 'string' ? info.workspace_path : '';
  const key = workspace.length > 0 ? normalizePath(workspace) : null;
  return {
    agents: [...state.agents, toStoreAgent(record)],
    pendingStateChanges: withoutEntry(state.pendingStateChanges, info.id),
    workspaceOrder:
      key !== null && !state.workspaceOrder.includes(key) ? [...state.workspaceOrder, key] : state.workspaceOrder,
  };
}

/** A known agent's new record; an agent gone idle has no task left. */
export function updatedAgent(
  state: AgentListState & AgentTaskState,
  info: AgentInfo,
): Partial<AgentListState & AgentTaskState> {
  const index = state.agents.findIndex((agent) => agent.id === info.id);
  if (index < 0) {
    const pending = withKnownMembers(entryOf(state.pendingStateChanges, info.id), info);
    return { pendingStateChanges: withEntry(state.pendingStateChanges, info.id, pending) };
  }
  const agent = toStoreAgent(withKnownMembers(state.agents[index], info));
  const agents = state.agents.slice();
  agents[index] = agent;
  if (agent._state !== 'idle') return { agents };
  return {
    agents,
    agentTasks: withoutEntry(state.agentTasks, info.id),
    agentTaskStartedAt: withoutEntry(state.agentTaskStartedAt, info.id),
  };
}

/**
 * Selecting an agent whose task has been silent past the working window makes it ready; one
 * that went idle after output counts as seen.
 */
export function selection(
  state: AgentListState & AgentTaskState,
  agentId: string | null,
): AgentListState | AgentTaskState | Partial<AgentListState & AgentTaskState> {
  if (agentId === null) return onlyChanges(state, { selectedAgentId: null });
  const last = entryOf(state.agentLastOutput, agentId);
  if (hasEntry(state.agentTaskStartedAt, agentId) && last !== undefined && Date.now() - last > WORKING_WINDOW_MS) {
    return onlyChanges(state, { selectedAgentId: agentId, ...readyChanges(state, agentId) });
  }
  const agent = state.agents.find((candidate) => candidate.id === agentId);
  if (agent?._state === 'idle' && last !== undefined) {
    return onlyChanges(state, {
      selectedAgentId: agentId,
      acknowledgedAgents: withMember(state.acknowledgedAgents, agentId),
    });
  }
  return onlyChanges(state, { selectedAgentId: agentId });
}

export function withoutListedAgent(state: AgentListState, agentId: string): Partial<AgentListState> {
  return {
    agents: state.agents.some((agent) => agent.id === agentId)
      ? state.agents.filter((agent) => agent.id !== agentId)
      : state.agents,
    pendingStateChanges: withoutEntry(state.pendingStateChanges, agentId),
    selectedAgentId: state.selectedAgentId === agentId ? null : state.selectedAgentId,
  };
}

export function toggledWorkspace(state: AgentListState, normalizedPath: string): Partial<AgentListState> {
  return {
    collapsedWorkspaces: state.collapsedWorkspaces.has(normalizedPath)
      ? withoutMember(state.collapsedWorkspaces, normalizedPath)
      : withMember(state.collapsedWorkspaces, normalizedPath),
  };
}
