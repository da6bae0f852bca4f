// Shared pieces of the page tests that drive agents: a fresh agent store, the in-memory transport
// and a stand-in user who answers the confirmation dialogs. The records themselves come from
// agentFixtures.
import { configure } from '@testing-library/react';
import { memoryTransport } from '../bridge/transport';
import { resolveDialog, useDialogStore, type DialogAnswer } from '../stores/dialogStore';
import { useAgentStore } from '../stores/agentStore';
import { initialAgentState } from '../stores/agentStoreState';
import type { AgentInfo, StoreAgent } from '../types/agent';

// The panel tests wait for conditions; on a loaded machine a condition may take seconds to hold.
configure({ asyncUtilTimeout: 15_000 });

/** Empties the agent store and the transport, and puts these agents into the store. */
export function resetWith(agents: AgentInfo[] = []): StoreAgent[] {
  memoryTransport.reset();
  useAgentStore.setState(initialAgentState(new Set()));
  for (const agent of agents) useAgentStore.getState().addAgent(agent);
  return useAgentStore.getState().agents as StoreAgent[];
}

export interface AskedDialog {
  title: string;
  message: string;
  okLabel: string;
  cancelLabel: string;
}

/**
 * Answers every dialog as it appears with the next of `answers` (null, a dismissal, once they run
 * out) and records what was asked. Call the returned `stop` when done.
 */
export function answerDialogs(answers: DialogAnswer[]): { asked: AskedDialog[]; stop: () => void } {
  const asked: AskedDialog[] = [];
  const pending = [...answers];
  const answerCurrent = () => {
    const current = useDialogStore.getState().current;
    if (!current) return;
    asked.push({
      title: current.title,
      message: current.message,
      okLabel: current.okLabel,
      cancelLabel: current.cancelLabel,
    });
    resolveDialog(pending.length > 0 ? (pending.shift() as DialogAnswer) : null);
  };
  const unsubscribe = useDialogStore.subscribe(() => queueMicrotask(answerCurrent));
  answerCurrent();
  return { asked, stop: unsubscribe };
}
