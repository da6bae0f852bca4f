// The agents' terminal output: each agent's raw output with its sequence numbers (capped), and
// the conversation terminal's serialized screen, dropped when new output arrives. A frame's output
// also counts for the agents' working state and fills the runs' buffers. Pure changes; the store
// applies them.
import { entryOf, onlyChanges, withEntry, withoutEntry, type IdMap } from '../lib/copyOnWrite';
import { MAX_CONVERSATION_CHARACTERS } from '../lib/agentUtils';
import { appendChunks, outputEnd, type OutputBuffer } from './outputBuffer';
import { throttledOutput, type AgentTaskState } from './agentTaskState';
import { withRunOutput, type AgentRunState } from './agentRunState';

export interface AgentOutputState {
  /** Each agent's raw terminal output with its sequence numbers. */
  conversationBuffers: IdMap<OutputBuffer>;
  /** The conversation terminal's serialized screen, dropped when new output arrives. */
  terminalSnapshots: IdMap<string>;
}

export interface AgentOutputActions {
  appendOutput(agentId: string, chunk: string): void;
  /** Appends several chunks with one copy (the session restore's prefill of a saved buffer). */
  appendOutputChunks(agentId: string, chunks: readonly string[]): void;
  /** Replaces the agent's output with these chunks (a restored terminal's saved contents). */
  replaceOutput(agentId: string, chunks: readonly string[]): void;
  /**
   * One frame's terminal output in one change: per agent and per run the text that arrived, as
   * one chunk each; agents' last-output times are recorded at `time`, at most every
   * `LAST_OUTPUT_RESOLUTION_MS` while output keeps coming.
   */
  takeTerminalOutput(agents: ReadonlyMap<string, string>, runs: ReadonlyMap<string, string>, time: number): void;
  setTerminalSnapshot(agentId: string, snapshot: string): void;
}

export function initialOutputState(): AgentOutputState {
  return { conversationBuffers: {}, terminalSnapshots: {} };
}

/** The output members that forget one agent when it is removed. */
export const PER_AGENT_OUTPUT_MEMBERS = ['conversationBuffers', 'terminalSnapshots'] as const satisfies ReadonlyArray<
  keyof AgentOutputState
>;

type OutputChange = AgentOutputState | Partial<AgentOutputState>;

const appendConversation = (buffer: OutputBuffer | undefined, chunks: readonly string[]) =>
  appendChunks(buffer, chunks, MAX_CONVERSATION_CHARACTERS);

export function appendedOutput(state: AgentOutputState, agentId: string, chunks: readonly string[]): OutputChange {
  if (chunks.length === 0) return state;
  return {
    conversationBuffers: withEntry(
      state.conversationBuffers,
      agentId,
      appendConversation(entryOf(state.conversationBuffers, agentId), chunks),
    ),
    terminalSnapshots: withoutEntry(state.terminalSnapshots, agentId),
  };
}

export function replacedOutput(state: AgentOutputState, agentId: string, chunks: readonly string[]): OutputChange {
  // Sequence numbers go on from the old buffer, so an open terminal writes the new chunks.
  const old = entryOf(state.conversationBuffers, agentId);
  const buffer = appendConversation({ chunks: [], start: outputEnd(old) }, chunks);
  return {
    conversationBuffers: withEntry(state.conversationBuffers, agentId, buffer),
    terminalSnapshots: withoutEntry(state.terminalSnapshots, agentId),
  };
}

export function snapshotTaken(state: AgentOutputState, agentId: string, snapshot: string): OutputChange {
  return onlyChanges(state, { terminalSnapshots: withEntry(state.terminalSnapshots, agentId, snapshot) });
}

type FrameState = AgentOutputState & AgentTaskState & AgentRunState;

export function takenOutput(
  state: FrameState,
  agents: ReadonlyMap<string, string>,
  runs: ReadonlyMap<string, string>,
  time: number,
): FrameState | Partial<FrameState> {
  if (agents.size === 0 && runs.size === 0) return state;
  let next: FrameState = state;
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
  if (runs.size > 0) next = { ...next, runOutputBuffers: withRunOutput(next.runOutputBuffers, runs) };
  return next;
}
