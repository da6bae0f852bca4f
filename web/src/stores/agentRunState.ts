// The runs the agents started: each agent's current run record, every run's output and which
// agent each run belongs to. Pure changes; the store applies them.
import { entryOf, onlyChanges, withEntry, withoutEntry, type IdMap } from '../lib/copyOnWrite';
import type { RunHealth, RunInfo } from '../types/records';
import { appendChunks, type OutputBuffer } from './outputBuffer';

export interface AgentRunState {
  /** Each agent's current run. */
  runProcesses: IdMap<RunInfo>;
  /** Each run's raw output (by run id) with its sequence numbers. */
  runOutputBuffers: IdMap<OutputBuffer>;
  /**
   * Which agent each run recorded with `setRunProcess` belongs to, so that removing an agent
   * also forgets the output of its earlier runs.
   */
  runOwners: IdMap<string>;
}

export interface AgentRunActions {
  setRunProcess(agentId: string, run: RunInfo): void;
  updateRunHealth(runId: string, health: RunHealth): void;
  /** Lists the address once; one that `replaces` an earlier report takes its place. */
  addRunUrl(runId: string, url: string, replaces?: string): void;
  appendRunOutput(runId: string, chunk: string): void;
}

export function initialRunState(): AgentRunState {
  return { runProcesses: {}, runOutputBuffers: {}, runOwners: {} };
}

type RunChange = AgentRunState | Partial<AgentRunState>;

export function startedRun(state: AgentRunState, agentId: string, run: RunInfo): Partial<AgentRunState> {
  return {
    runProcesses: withEntry(state.runProcesses, agentId, run),
    runOwners: withEntry(state.runOwners, run.run_id, agentId),
  };
}

/** Applies a change to the run record(s) with this run id; an id no record carries changes nothing. */
function mapRuns(state: AgentRunState, runId: string, change: (run: RunInfo) => RunInfo): RunChange {
  let runProcesses = state.runProcesses;
  for (const [agentId, run] of Object.entries(state.runProcesses)) {
    if (run.run_id !== runId) continue;
    const changed = change(run);
    if (changed !== run) runProcesses = withEntry(runProcesses, agentId, changed);
  }
  return onlyChanges(state, { runProcesses });
}

export function runHealth(state: AgentRunState, runId: string, health: RunHealth): RunChange {
  return mapRuns(state, runId, (run) => (Object.is(run.health, health) ? run : { ...run, health }));
}

export function runUrl(state: AgentRunState, runId: string, url: string, replaces?: string): RunChange {
  return mapRuns(state, runId, (run) => {
    const urls = run.detected_urls;
    if (replaces !== undefined && urls.includes(replaces)) {
      const replaced = urls.map((other) => (other === replaces ? url : other));
      return { ...run, detected_urls: [...new Set(replaced)] };
    }
    return urls.includes(url) ? run : { ...run, detected_urls: [...urls, url] };
  });
}

/** The run output buffers with these chunks added, one per run. */
export function withRunOutput(
  buffers: IdMap<OutputBuffer>,
  chunks: Iterable<readonly [string, string]>,
): IdMap<OutputBuffer> {
  let runOutputBuffers = buffers;
  for (const [runId, text] of chunks) {
    runOutputBuffers = withEntry(runOutputBuffers, runId, appendChunks(entryOf(runOutputBuffers, runId), [text]));
  }
  return runOutputBuffers;
}

/** The runs an agent leaves behind forgotten with it: its current run and those it owned. */
export function withoutAgentRuns(state: AgentRunState, agentId: string): Partial<AgentRunState> {
  let runOutputBuffers = state.runOutputBuffers;
  let runOwners = state.runOwners;
  const currentRun = entryOf(state.runProcesses, agentId);
  const ownedRuns = Object.keys(state.runOwners).filter((runId) => state.runOwners[runId] === agentId);
  for (const runId of currentRun ? [currentRun.run_id, ...ownedRuns] : ownedRuns) {
    runOutputBuffers = withoutEntry(runOutputBuffers, runId);
    runOwners = withoutEntry(runOwners, runId);
  }
  return { runProcesses: withoutEntry(state.runProcesses, agentId), runOutputBuffers, runOwners };
}
