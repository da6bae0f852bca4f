// Shared set-up for tests of the page's frame and dock: a clean agent store, dialog queue and
// stand-in transport, agents added as the event bridge adds them, and dialogs answered.
import { act, configure } from '@testing-library/react';
import { vi } from 'vitest';
import { memoryTransport } from '../bridge/transport';
import { useAgentStore } from '../stores/agentStore';
import { initialAgentState } from '../stores/agentStoreState';
import { resolveDialog, useDialogStore } from '../stores/dialogStore';
import { INITIAL_UPDATE_FIELDS, useUpdateStore } from '../stores/updateStore';
import { resetUpdateFlow } from '../update/autoUpdater';
import type { AgentInfo } from '../types/agent';

export { agentRecord } from './agentFixtures';

// The real dock library draws in several commits; on a loaded machine that takes a while, so
// page tests wait for conditions with generous limits rather than the one-second default.
configure({ asyncUtilTimeout: 15000 });
vi.setConfig({ testTimeout: 60000 });

export function resetPageState(): void {
  memoryTransport.reset();
  useAgentStore.setState(initialAgentState(new Set()));
  while (useDialogStore.getState().current) resolveDialog(null);
  useUpdateStore.setState(INITIAL_UPDATE_FIELDS);
  resetUpdateFlow();
}

export function addAgents(...records: AgentInfo[]): void {
  act(() => {
    for (const record of records) useAgentStore.getState().addAgent(record);
  });
}

/** Answers the dialog on screen, as the user would. */
export function answerDialog(answer: string | boolean | null): void {
  act(() => resolveDialog(answer));
}
