// Saved agents that could not be resumed (or were not started): the core keeps them in the
// session until they run again or are removed, and the sidebar lists them with the reason, a
// retry and a removal.
import { create } from './state';
import type { PersistedAgent } from '../types/records';

export interface ResumeFailure {
  saved: PersistedAgent;
  reason: string;
  /** True while a retry or a removal of this agent runs. */
  busy: boolean;
}

interface ResumeFailureState {
  failures: readonly ResumeFailure[];
  /** Adds the agent, or gives it the new reason, in the order they first failed. */
  setFailure: (saved: PersistedAgent, reason: string) => void;
  setBusy: (agentId: string, busy: boolean) => void;
  forget: (agentId: string) => void;
}

export const useResumeFailureStore = create<ResumeFailureState>((set) => ({
  failures: [],
  setFailure: (saved, reason) =>
    set((state) => {
      const at = state.failures.findIndex((failure) => failure.saved.info.id === saved.info.id);
      const entry: ResumeFailure = { saved, reason, busy: false };
      if (at < 0) return { failures: [...state.failures, entry] };
      const failures = [...state.failures];
      failures[at] = entry;
      return { failures };
    }),
  setBusy: (agentId, busy) =>
    set((state) => ({
      failures: state.failures.map((failure) => (failure.saved.info.id === agentId ? { ...failure, busy } : failure)),
    })),
  forget: (agentId) =>
    set((state) => ({ failures: state.failures.filter((failure) => failure.saved.info.id !== agentId) })),
}));
