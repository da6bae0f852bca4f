// What the page learns about each agent beside its record: the title its first task gave it, the
// temporary files pasted into its conversation and the size of its changes. Pure changes; the
// store applies them.
import { entryOf, onlyChanges, withEntry, type IdMap } from '../lib/copyOnWrite';
import type { DiffSummary } from '../types/agent';

export interface AgentDetailsState {
  agentTitles: IdMap<string>;
  agentTempFiles: IdMap<readonly string[]>;
  agentDiffSummary: IdMap<DiffSummary>;
}

export interface AgentDetailsActions {
  setAgentTitle(agentId: string, title: string): void;
  addTempFile(agentId: string, path: string): void;
  updateDiffSummaries(summaries: IdMap<DiffSummary>): void;
}

export function initialDetailsState(): AgentDetailsState {
  return { agentTitles: {}, agentTempFiles: {}, agentDiffSummary: {} };
}

/** The details members that forget one agent when it is removed. */
export const PER_AGENT_DETAILS_MEMBERS = [
  'agentTitles',
  'agentTempFiles',
  'agentDiffSummary',
] as const satisfies ReadonlyArray<keyof AgentDetailsState>;

type DetailsChange = AgentDetailsState | Partial<AgentDetailsState>;

export function titled(state: AgentDetailsState, agentId: string, title: string): DetailsChange {
  return onlyChanges(state, { agentTitles: withEntry(state.agentTitles, agentId, title) });
}

export function withTempFile(state: AgentDetailsState, agentId: string, path: string): Partial<AgentDetailsState> {
  return {
    agentTempFiles: withEntry(state.agentTempFiles, agentId, [...(entryOf(state.agentTempFiles, agentId) ?? []), path]),
  };
}
