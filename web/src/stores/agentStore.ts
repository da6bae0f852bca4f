// The page's one store of agent state: the agents as the core last reported them, their terminal
// output, the selection, and the page's bookkeeping around each agent's current task. Every
// action is a synchronous change that never alters a list, map or set in place; an action that
// changes nothing notifies nobody. Only the acknowledged set outlives the page.
import { create } from './state';
import type { AgentInfo, StoreAgent } from '../types/agent';
import type { RunInfo } from '../types/records';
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
import {
  LAST_OUTPUT_RESOLUTION_MS,
  MAX_CONVERSATION_CHARACTERS,
  WORKING_WINDOW_MS,
  extractSkillsFromMessage,
  isConfirmation,
  normalizePath,
} from '../lib/agentUtils';
import { clearTypedInput } from '../lib/typedInput';
import { appendChunks, outputEnd, type OutputBuffer } from './outputBuffer';
import { readAcknowledged, storeAcknowledged } from './acknowledgedStorage';
import { initialAgentState, toStoreAgent, type AgentStore, type AgentStoreState } from './agentStoreState';

export { ACKNOWLEDGED_STORAGE_KEY } from './acknowledgedStorage';
export { extractSkillsFromMessage, isConfirmation } from '../lib/agentUtils';
export type { AgentStore, AgentStoreState } from './agentStoreState';
export { toStoreAgent } from './agentStoreState';

/**
 * True while the agent's process runs, it has a task, and that task's output has not yet been
 * silent for longer than the working window.
 */
export function isAgentWorking(
  agent: Pick<StoreAgent, 'id' | '_state'>,
  taskStartedAt: IdMap<number>,
  lastOutput: IdMap<number>,
  now: number = Date.now(),
): boolean {
  if (agent._state !== 'init' || !hasEntry(taskStartedAt, agent.id)) return false;
  const last = entryOf(lastOutput, agent.id);
  return last === undefined || now - last <= WORKING_WINDOW_MS;
}

type Change = AgentStoreState | Partial<AgentStoreState>;

const appendConversation = (buffer: OutputBuffer | undefined, chunks: readonly string[]) =>
  appendChunks(buffer, chunks, MAX_CONVERSATION_CHARACTERS);

// The members that forget one agent when it is removed (the run buffers are handled by owner).
const PER_AGENT_MEMBERS = [
  'conversationBuffers',
  'agentTasks',
  'agentTaskStartedAt',
  'agentLastOutput',
  'agentSkill',
  'agentPendingSkill',
  'agentAwaitingSkillResolution',
  'agentTitles',
  'agentTempFiles',
  'agentDiffSummary',
  'runProcesses',
  'terminalSnapshots',
  'pendingStateChanges',
] as const satisfies ReadonlyArray<keyof AgentStoreState>;

function removeAgent(state: AgentStoreState, agentId: string): Change {
  const changes: Partial<Record<keyof AgentStoreState, unknown>> = {};
  for (const member of PER_AGENT_MEMBERS) changes[member] = withoutEntry(state[member] as IdMap<unknown>, agentId);
  let runOutputBuffers = state.runOutputBuffers;
  let runOwners = state.runOwners;
  const currentRun = entryOf(state.runProcesses, agentId);
  const ownedRuns = Object.keys(state.runOwners).filter((runId) => state.runOwners[runId] === agentId);
  for (const runId of currentRun ? [currentRun.run_id, ...ownedRuns] : ownedRuns) {
    runOutputBuffers = withoutEntry(runOutputBuffers, runId);
    runOwners = withoutEntry(runOwners, runId);
  }
  const agents = state.agents.some((agent) => agent.id === agentId)
    ? state.agents.filter((agent) => agent.id !== agentId)
    : state.agents;
  return onlyChanges(state, {
    ...(changes as Partial<AgentStoreState>),
    runOutputBuffers,
    runOwners,
    acknowledgedAgents: withoutMember(state.acknowledgedAgents, agentId),
    agents,
    selectedAgentId: state.selectedAgentId === agentId ? null : state.selectedAgentId,
  });
}

// The task members that `resetToReady` and a late selection drop.
function readyChanges(state: AgentStoreState, agentId: string): Partial<AgentStoreState> {
  return {
    agentTasks: withoutEntry(state.agentTasks, agentId),
    agentTaskStartedAt: withoutEntry(state.agentTaskStartedAt, agentId),
    agentLastOutput: withoutEntry(state.agentLastOutput, agentId),
    acknowledgedAgents: withMember(state.acknowledgedAgents, agentId),
  };
}

function countedOutput(state: AgentStoreState, agentId: string, time: number): Change {
  const previous = entryOf(state.agentLastOutput, agentId);
  const taskStart = entryOf(state.agentTaskStartedAt, agentId);
  const gap = previous !== undefined && time - previous > WORKING_WINDOW_MS;
  // Output after a silence counts only when a task was submitted since the last counted output.
  if (gap && !(taskStart !== undefined && taskStart > previous)) return state;
  const firstOfTask = (previous === undefined || gap) && taskStart !== undefined;
  return onlyChanges(state, {
    agentLastOutput: withEntry(state.agentLastOutput, agentId, time),
    // The first output of a new task marks its result as not yet seen.
    acknowledgedAgents: firstOfTask ? withoutMember(state.acknowledgedAgents, agentId) : state.acknowledgedAgents,
  });
}

// Output while the last recorded output is more recent than the resolution changes nothing about
// the agent's working state, unless a task was submitted since.
function throttledOutput(state: AgentStoreState, agentId: string, time: number): Change {
  const previous = entryOf(state.agentLastOutput, agentId);
  const taskStart = entryOf(state.agentTaskStartedAt, agentId);
  const recent = previous !== undefined && time - previous < LAST_OUTPUT_RESOLUTION_MS;
  if (recent && !(taskStart !== undefined && taskStart > previous)) return state;
  return countedOutput(state, agentId, time);
}

function takenOutput(
  state: AgentStoreState,
  agents: ReadonlyMap<string, string>,
  runs: ReadonlyMap<string, string>,
  time: number,
): Change {
  let next: AgentStoreState = state;
  if (agents.size > 0) {
    let conversationBuffers = state.conversationBuffers;
    let terminalSnapshots = state.terminalSnapshots;
    for (const [agentId, text] of agents) {
      conversationBuffers = withEntry(
        conversationBuffers,
        agentId,
        appendConversation(entryOf(conversationBuffers, agentId), [text]),
      );
      terminalSnapshots = withoutEntry(terminalSnapshots, agentId);
    }
    next = { ...next, conversationBuffers, terminalSnapshots };
    for (const agentId of agents.keys()) next = { ...next, ...throttledOutput(next, agentId, time) };
  }
  if (runs.size > 0) {
    let runOutputBuffers = next.runOutputBuffers;
    for (const [runId, text] of runs) {
      runOutputBuffers = withEntry(runOutputBuffers, runId, appendChunks(entryOf(runOutputBuffers, runId), [text]));
    }
    next = { ...next, runOutputBuffers };
  }
  return next;
}

function submittedTask(state: AgentStoreState, agentId: string, line: string): Change {
  const skills = extractSkillsFromMessage(line);
  const pending = entryOf(state.agentPendingSkill, agentId) ?? null;
  let shown = entryOf(state.agentSkill, agentId) ?? null;
  if (skills.length > 0) shown = skills[0];
  else if (isConfirmation(line) && pending !== null) shown = pending;
  return {
    agentTasks: withEntry(state.agentTasks, agentId, line),
    agentTaskStartedAt: withEntry(state.agentTaskStartedAt, agentId, Date.now()),
    agentLastOutput: withoutEntry(state.agentLastOutput, agentId),
    agentSkill: withEntry(state.agentSkill, agentId, shown),
    agentPendingSkill: withEntry(state.agentPendingSkill, agentId, null),
    agentAwaitingSkillResolution: withEntry(state.agentAwaitingSkillResolution, agentId, skills.length > 0),
  };
}

function selection(state: AgentStoreState, agentId: string | null): Change {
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

// Applies a change to the run record(s) with this run id; an id no record carries changes nothing.
function mapRuns(state: AgentStoreState, runId: string, change: (run: RunInfo) => RunInfo): Change {
  let runProcesses = state.runProcesses;
  for (const [agentId, run] of Object.entries(state.runProcesses)) {
    if (run.run_id !== runId) continue;
    const changed = change(run);
    if (changed !== run) runProcesses = withEntry(runProcesses, agentId, changed);
  }
  return onlyChanges(state, { runProcesses });
}

/** Creates a store with the acknowledged set read from local storage. Tests make fresh ones. */
export function createAgentStore() {
  const store = create<AgentStore>()((set, get) => ({
    ...initialAgentState(readAcknowledged()),

    addAgent: (info: AgentInfo) =>
      set((state) => {
        if (state.agents.some((agent) => agent.id === info.id)) return state;
        const record = entryOf(state.pendingStateChanges, info.id) ?? info;
        const workspace = typeof info.workspace_path === 'string' ? info.workspace_path : '';
        const key = workspace.length > 0 ? normalizePath(workspace) : null;
        return {
          agents: [...state.agents, toStoreAgent(record)],
          pendingStateChanges: withoutEntry(state.pendingStateChanges, info.id),
          workspaceOrder:
            key !== null && !state.workspaceOrder.includes(key) ? [...state.workspaceOrder, key] : state.workspaceOrder,
        };
      }),

    updateAgent: (info: AgentInfo) =>
      set((state) => {
        const index = state.agents.findIndex((agent) => agent.id === info.id);
        if (index < 0) return { pendingStateChanges: withEntry(state.pendingStateChanges, info.id, info) };
        const agent = toStoreAgent(info);
        const agents = state.agents.slice();
        agents[index] = agent;
        if (agent._state !== 'idle') return { agents };
        return {
          agents,
          agentTasks: withoutEntry(state.agentTasks, info.id),
          agentTaskStartedAt: withoutEntry(state.agentTaskStartedAt, info.id),
        };
      }),

    onAgentRemoved: (agentId: string) => {
      clearTypedInput(agentId);
      set((state) => removeAgent(state, agentId));
    },

    appendOutput: (agentId: string, chunk: string) => get().appendOutputChunks(agentId, [chunk]),

    appendOutputChunks: (agentId: string, chunks: readonly string[]) =>
      set((state) =>
        chunks.length === 0
          ? state
          : {
              conversationBuffers: withEntry(
                state.conversationBuffers,
                agentId,
                appendConversation(entryOf(state.conversationBuffers, agentId), chunks),
              ),
              terminalSnapshots: withoutEntry(state.terminalSnapshots, agentId),
            },
      ),

    replaceOutput: (agentId: string, chunks: readonly string[]) =>
      set((state) => {
        // Sequence numbers go on from the old buffer, so an open terminal writes the new chunks.
        const old = entryOf(state.conversationBuffers, agentId);
        const buffer = appendConversation({ chunks: [], start: outputEnd(old) }, chunks);
        return {
          conversationBuffers: withEntry(state.conversationBuffers, agentId, buffer),
          terminalSnapshots: withoutEntry(state.terminalSnapshots, agentId),
        };
      }),

    setLastOutputTime: (agentId: string, time: number) => set((state) => countedOutput(state, agentId, time)),

    takeTerminalOutput: (agents, runs, time) =>
      set((state) => (agents.size === 0 && runs.size === 0 ? state : takenOutput(state, agents, runs, time))),

    setAgentTask: (agentId: string, line: string) => set((state) => submittedTask(state, agentId, line)),

    addPendingSkill: (agentId: string, skill: string) =>
      set((state) =>
        entryOf(state.agentAwaitingSkillResolution, agentId) === true
          ? {
              agentSkill: withEntry(state.agentSkill, agentId, skill),
              agentAwaitingSkillResolution: withEntry(state.agentAwaitingSkillResolution, agentId, false),
            }
          : onlyChanges(state, { agentPendingSkill: withEntry(state.agentPendingSkill, agentId, skill) }),
      ),

    selectAgent: (agentId: string | null) => set((state) => selection(state, agentId)),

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

    setAgentTitle: (agentId: string, title: string) =>
      set((state) => onlyChanges(state, { agentTitles: withEntry(state.agentTitles, agentId, title) })),

    addTempFile: (agentId: string, path: string) =>
      set((state) => ({
        agentTempFiles: withEntry(state.agentTempFiles, agentId, [
          ...(entryOf(state.agentTempFiles, agentId) ?? []),
          path,
        ]),
      })),

    setTerminalSnapshot: (agentId: string, snapshot: string) =>
      set((state) => onlyChanges(state, { terminalSnapshots: withEntry(state.terminalSnapshots, agentId, snapshot) })),

    updateDiffSummaries: (summaries) => set((state) => onlyChanges(state, { agentDiffSummary: summaries })),

    setRunProcess: (agentId: string, run) =>
      set((state) => ({
        runProcesses: withEntry(state.runProcesses, agentId, run),
        runOwners: withEntry(state.runOwners, run.run_id, agentId),
      })),

    updateRunHealth: (runId: string, health) =>
      set((state) => mapRuns(state, runId, (run) => (Object.is(run.health, health) ? run : { ...run, health }))),

    addRunUrl: (runId: string, url: string, replaces?: string) =>
      set((state) =>
        mapRuns(state, runId, (run) => {
          const urls = run.detected_urls;
          if (replaces !== undefined && urls.includes(replaces)) {
            const replaced = urls.map((other) => (other === replaces ? url : other));
            return { ...run, detected_urls: [...new Set(replaced)] };
          }
          return urls.includes(url) ? run : { ...run, detected_urls: [...urls, url] };
        }),
      ),

    appendRunOutput: (runId: string, chunk: string) =>
      set((state) => ({
        runOutputBuffers: withEntry(
          state.runOutputBuffers,
          runId,
          appendChunks(entryOf(state.runOutputBuffers, runId), [chunk]),
        ),
      })),

    setCommandPaletteOpen: (open: boolean) => set((state) => onlyChanges(state, { commandPaletteOpen: open })),
    toggleCommandPalette: () => set((state) => ({ commandPaletteOpen: !state.commandPaletteOpen })),
    setIsRestoring: (restoring: boolean) => set((state) => onlyChanges(state, { isRestoring: restoring })),
    setChains: (chains) => set({ chains: [...chains] }),
    setStatusMessage: (message: string | null) => set((state) => onlyChanges(state, { statusMessage: message })),
    setIsSpawning: (spawning: boolean) => set((state) => onlyChanges(state, { isSpawning: spawning })),

    getNextAgentName: () => {
      const number = get().nextAgentNumber;
      set({ nextAgentNumber: number + 1 });
      return number === 1 ? 'Free Agent' : `Free Agent ${number}`;
    },

    toggleWorkspaceCollapse: (normalizedPath: string) =>
      set((state) => ({
        collapsedWorkspaces: state.collapsedWorkspaces.has(normalizedPath)
          ? withoutMember(state.collapsedWorkspaces, normalizedPath)
          : withMember(state.collapsedWorkspaces, normalizedPath),
      })),
  }));

  // Whoever changes the acknowledged set, local storage follows it.
  store.subscribe((state, previous) => {
    if (state.acknowledgedAgents !== previous.acknowledgedAgents) storeAcknowledged(state.acknowledgedAgents);
  });
  return store;
}

export type AgentStoreHook = ReturnType<typeof createAgentStore>;

export const useAgentStore: AgentStoreHook = createAgentStore();
