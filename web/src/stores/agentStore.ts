// The page's one store of agent state: the agents as the core last reported them, their terminal
// output, the selection, and the page's bookkeeping around each agent's current task. Each job's
// members and changes have their own module (see agentStoreState.ts); this one applies them, so
// a change that spans jobs (a removal, a selection, a frame's output) is still one change. Every
// action is a synchronous change that never alters a list, map or set in place; an action that
// changes nothing notifies nobody. Only the acknowledged set outlives the page.
import { create } from './state';
import type { AgentInfo } from '../types/agent';
import { onlyChanges, withMember, withoutEntry, withoutMember, type IdMap } from '../lib/copyOnWrite';
import { clearTypedInput } from '../lib/typedInput';
import { readAcknowledged, storeAcknowledged } from './acknowledgedStorage';
import { initialAgentState, type AgentStore, type AgentStoreState } from './agentStoreState';
import { addedAgent, selection, toggledWorkspace, updatedAgent, withoutListedAgent } from './agentListState';
import { PER_AGENT_TASK_MEMBERS, countedOutput, readyChanges, reportedSkill, submittedTask } from './agentTaskState';
import {
  PER_AGENT_OUTPUT_MEMBERS,
  appendedOutput,
  replacedOutput,
  snapshotTaken,
  takenOutput,
} from './agentOutputState';
import { runHealth, runUrl, startedRun, withRunOutput, withoutAgentRuns } from './agentRunState';
import { PER_AGENT_DETAILS_MEMBERS, titled, withTempFile } from './agentDetailsState';

export { ACKNOWLEDGED_STORAGE_KEY } from './acknowledgedStorage';
export { extractSkillsFromMessage, isConfirmation } from '../lib/agentUtils';
export type { AgentStore, AgentStoreState } from './agentStoreState';
export { toStoreAgent } from './agentStoreState';
export { isAgentWorking } from './agentTaskState';

type Change = AgentStoreState | Partial<AgentStoreState>;

// Every job forgets the agent: its list entry and parked record, its task, output, runs and
// details, and the selection when it was selected.
function removeAgent(state: AgentStoreState, agentId: string): Change {
  const changes: Partial<Record<keyof AgentStoreState, unknown>> = {};
  for (const member of [...PER_AGENT_TASK_MEMBERS, ...PER_AGENT_OUTPUT_MEMBERS, ...PER_AGENT_DETAILS_MEMBERS]) {
    changes[member] = withoutEntry(state[member] as IdMap<unknown>, agentId);
  }
  return onlyChanges(state, {
    ...(changes as Partial<AgentStoreState>),
    ...withoutAgentRuns(state, agentId),
    acknowledgedAgents: withoutMember(state.acknowledgedAgents, agentId),
    ...withoutListedAgent(state, agentId),
  });
}

/** Creates a store with the acknowledged set read from local storage. Tests make fresh ones. */
export function createAgentStore() {
  const store = create<AgentStore>()((set, get) => ({
    ...initialAgentState(readAcknowledged()),

    // The agent list and selection.
    addAgent: (info: AgentInfo) => set((state) => addedAgent(state, info)),
    updateAgent: (info: AgentInfo) => set((state) => updatedAgent(state, info)),
    onAgentRemoved: (agentId: string) => {
      clearTypedInput(agentId);
      set((state) => removeAgent(state, agentId));
    },
    selectAgent: (agentId: string | null) => set((state) => selection(state, agentId)),
    getNextAgentName: () => {
      const number = get().nextAgentNumber;
      set({ nextAgentNumber: number + 1 });
      return number === 1 ? 'Free Agent' : `Free Agent ${number}`;
    },
    toggleWorkspaceCollapse: (normalizedPath: string) => set((state) => toggledWorkspace(state, normalizedPath)),

    // The agents' tasks.
    setLastOutputTime: (agentId: string, time: number) => set((state) => countedOutput(state, agentId, time)),
    setAgentTask: (agentId: string, line: string) => set((state) => submittedTask(state, agentId, line)),
    addPendingSkill: (agentId: string, skill: string) => set((state) => reportedSkill(state, agentId, skill)),
    resetToReady: (agentId: string) => set((state) => onlyChanges(state, readyChanges(state, agentId))),
    acknowledgeAgent: (agentId: string) =>
      set((state) => onlyChanges(state, { acknowledgedAgents: withMember(state.acknowledgedAgents, agentId) })),
    acknowledgeAll: () => {
      const state = get();
      let acknowledged = state.acknowledgedAgents;
      for (const agent of state.agents) acknowledged = withMember(acknowledged, agent.id);
      if (acknowledged === state.acknowledgedAgents) storeAcknowledged(acknowledged);
      else set({ acknowledgedAgents: acknowledged });
    },

    // Their output.
    appendOutput: (agentId: string, chunk: string) => get().appendOutputChunks(agentId, [chunk]),
    appendOutputChunks: (agentId: string, chunks: readonly string[]) =>
      set((state) => appendedOutput(state, agentId, chunks)),
    replaceOutput: (agentId: string, chunks: readonly string[]) =>
      set((state) => replacedOutput(state, agentId, chunks)),
    takeTerminalOutput: (agents, runs, time) => set((state) => takenOutput(state, agents, runs, time)),
    setTerminalSnapshot: (agentId: string, snapshot: string) => set((state) => snapshotTaken(state, agentId, snapshot)),

    // Their runs.
    setRunProcess: (agentId: string, run) => set((state) => startedRun(state, agentId, run)),
    updateRunHealth: (runId: string, health) => set((state) => runHealth(state, runId, health)),
    addRunUrl: (runId: string, url: string, replaces?: string) => set((state) => runUrl(state, runId, url, replaces)),
    appendRunOutput: (runId: string, chunk: string) =>
      set((state) => ({ runOutputBuffers: withRunOutput(state.runOutputBuffers, [[runId, chunk]]) })),

    // What the page learns about each agent.
    setAgentTitle: (agentId: string, title: string) => set((state) => titled(state, agentId, title)),
    addTempFile: (agentId: string, path: string) => set((state) => withTempFile(state, agentId, path)),
    updateDiffSummaries: (summaries) => set((state) => onlyChanges(state, { agentDiffSummary: summaries })),

    // The page's status.
    setCommandPaletteOpen: (open: boolean) => set((state) => onlyChanges(state, { commandPaletteOpen: open })),
    toggleCommandPalette: () => set((state) => ({ commandPaletteOpen: !state.commandPaletteOpen })),
    setIsRestoring: (restoring: boolean) => set((state) => onlyChanges(state, { isRestoring: restoring })),
    setChains: (chains) => set({ chains: [...chains] }),
    setStatusMessage: (message: string | null) => set((state) => onlyChanges(state, { statusMessage: message })),
    setIsSpawning: (spawning: boolean) => set((state) => onlyChanges(state, { isSpawning: spawning })),
  }));

  // Whoever changes the acknowledged set, local storage follows it.
  store.subscribe((state, previous) => {
    if (state.acknowledgedAgents !== previous.acknowledgedAgents) storeAcknowledged(state.acknowledgedAgents);
  });
  return store;
}

export type AgentStoreHook = ReturnType<typeof createAgentStore>;

export const useAgentStore: AgentStoreHook = createAgentStore();
