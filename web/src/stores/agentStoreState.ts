// The shape of the agent store: its state members and its actions.
import type { AgentInfo, DiffSummary, StoreAgent } from '../types/agent';
import type { ChainLink, RunHealth, RunInfo } from '../types/records';
import type { IdMap } from '../lib/copyOnWrite';
import type { OutputBuffer } from './outputBuffer';
import { parseAgentState } from '../lib/agentUtils';

export interface AgentStoreState {
  /** Every agent known to the page, in the order added; at most one entry per id. */
  agents: readonly StoreAgent[];
  /** The selected agent; it may name an agent that has not arrived yet. */
  selectedAgentId: string | null;
  commandPaletteOpen: boolean;
  /** Each agent's raw terminal output with its sequence numbers. */
  conversationBuffers: IdMap<OutputBuffer>;
  isRestoring: boolean;
  /** The chain links of the restored session. */
  chains: readonly ChainLink[];
  statusMessage: string | null;
  nextAgentNumber: number;
  isSpawning: boolean;
  /** The last task line submitted to the agent (may be empty). */
  agentTasks: IdMap<string>;
  /** When that line was submitted, in ms since the epoch. */
  agentTaskStartedAt: IdMap<number>;
  /** When counted output last arrived; no entry after a new task line. */
  agentLastOutput: IdMap<number>;
  /** Agents whose finished work the user has seen; kept in local storage. */
  acknowledgedAgents: ReadonlySet<string>;
  agentSkill: IdMap<string | null>;
  agentPendingSkill: IdMap<string | null>;
  agentAwaitingSkillResolution: IdMap<boolean>;
  agentTitles: IdMap<string>;
  agentTempFiles: IdMap<readonly string[]>;
  /** Normalized workspace paths in the order of the sidebar's groups. */
  workspaceOrder: readonly string[];
  collapsedWorkspaces: ReadonlySet<string>;
  availableAgentTypes: readonly string[];
  agentDiffSummary: IdMap<DiffSummary>;
  /** Each agent's current run. */
  runProcesses: IdMap<RunInfo>;
  /** Each run's raw output (by run id) with its sequence numbers. */
  runOutputBuffers: IdMap<OutputBuffer>;
  /**
   * Which agent each run recorded with `setRunProcess` belongs to, so that removing an agent
   * also forgets the output of its earlier runs.
   */
  runOwners: IdMap<string>;
  /** The conversation terminal's serialized screen, dropped when new output arrives. */
  terminalSnapshots: IdMap<string>;
  /** The latest record that arrived for an agent not yet in `agents`. */
  pendingStateChanges: IdMap<AgentInfo>;
}

export interface AgentStoreActions {
  addAgent(info: AgentInfo): void;
  updateAgent(info: AgentInfo): void;
  onAgentRemoved(agentId: string): void;
  appendOutput(agentId: string, chunk: string): void;
  /** Appends several chunks with one copy (the session restore's prefill of a saved buffer). */
  appendOutputChunks(agentId: string, chunks: readonly string[]): void;
  /** Replaces the agent's output with these chunks (a restored terminal's saved contents). */
  replaceOutput(agentId: string, chunks: readonly string[]): void;
  setLastOutputTime(agentId: string, time: number): void;
  /**
   * One frame's terminal output in one change: per agent and per run the text that arrived, as
   * one chunk each; agents' last-output times are recorded at `time`, at most every
   * `LAST_OUTPUT_RESOLUTION_MS` while output keeps coming.
   */
  takeTerminalOutput(agents: ReadonlyMap<string, string>, runs: ReadonlyMap<string, string>, time: number): void;
  setAgentTask(agentId: string, line: string): void;
  addPendingSkill(agentId: string, skill: string): void;
  selectAgent(agentId: string | null): void;
  resetToReady(agentId: string): void;
  acknowledgeAgent(agentId: string): void;
  acknowledgeAll(): void;
  setAgentTitle(agentId: string, title: string): void;
  addTempFile(agentId: string, path: string): void;
  setTerminalSnapshot(agentId: string, snapshot: string): void;
  updateDiffSummaries(summaries: IdMap<DiffSummary>): void;
  setRunProcess(agentId: string, run: RunInfo): void;
  updateRunHealth(runId: string, health: RunHealth): void;
  /** Lists the address once; one that `replaces` an earlier report takes its place. */
  addRunUrl(runId: string, url: string, replaces?: string): void;
  appendRunOutput(runId: string, chunk: string): void;
  setCommandPaletteOpen(open: boolean): void;
  toggleCommandPalette(): void;
  setIsRestoring(restoring: boolean): void;
  setChains(chains: readonly ChainLink[]): void;
  setStatusMessage(message: string | null): void;
  setIsSpawning(spawning: boolean): void;
  /** "Free Agent", then "Free Agent 2", "Free Agent 3", ... */
  getNextAgentName(): string;
  toggleWorkspaceCollapse(normalizedPath: string): void;
}

export type AgentStore = AgentStoreState & AgentStoreActions;

/** The store's record of an agent: the core's record with its state as the page reads it. */
export function toStoreAgent(info: AgentInfo): StoreAgent {
  const { state, errorMessage } = parseAgentState(info.state);
  const agent: StoreAgent = { ...info, _state: state };
  if (errorMessage !== undefined) agent._errorMessage = errorMessage;
  return agent;
}

export function initialAgentState(acknowledged: ReadonlySet<string>): AgentStoreState {
  return {
    agents: [],
    selectedAgentId: null,
    commandPaletteOpen: false,
    conversationBuffers: {},
    isRestoring: false,
    chains: [],
    statusMessage: null,
    nextAgentNumber: 1,
    isSpawning: false,
    agentTasks: {},
    agentTaskStartedAt: {},
    agentLastOutput: {},
    acknowledgedAgents: acknowledged,
    agentSkill: {},
    agentPendingSkill: {},
    agentAwaitingSkillResolution: {},
    agentTitles: {},
    agentTempFiles: {},
    workspaceOrder: [],
    collapsedWorkspaces: new Set(),
    availableAgentTypes: ['ClaudeCode'],
    agentDiffSummary: {},
    runProcesses: {},
    runOutputBuffers: {},
    runOwners: {},
    terminalSnapshots: {},
    pendingStateChanges: {},
  };
}
