// Saving the session, shared by the autosave timer and the close flow. It remembers how many
// agents the session file holds as far as this page knows, so that a session whose agents were all
// removed is saved once more (empty) instead of bringing them back at the next start, and it lets
// the close flow hold the timer off while it saves, stops and exits.
import { backendApi } from '../bridge/backendApi';
import { ignoreFailure } from '../bridge/invoke';
import { useAgentStore } from '../stores/agentStore';
import { getSessionBuffers } from './sessionBuffers';

export const AUTOSAVE_INTERVAL_MS = 30_000;

let agentsInFile = 0;
let autosaveHeld = false;

/** Saves the listed agents with their titles and terminal contents; rejects with the core's text. */
export async function saveSession(): Promise<void> {
  const { agents, agentTitles } = useAgentStore.getState();
  const count = agents.length;
  await backendApi.persistSession({ ...agentTitles }, getSessionBuffers());
  agentsInFile = count;
}

/** After a restore: the file holds the agents that were resumed (and will be saved again). */
export function noteAgentsInFile(count: number): void {
  agentsInFile = count;
}

/** The close flow takes over: no autosave may save a half-stopped session behind its back. */
export function holdAutosave(held: boolean): void {
  autosaveHeld = held;
}

/**
 * One autosave: not while a restore runs or the close flow works; not when no agent is listed and
 * the file holds none either. Failures are dropped.
 */
export function autosaveOnce(): void {
  const { agents, isRestoring } = useAgentStore.getState();
  if (autosaveHeld || isRestoring) return;
  if (agents.length === 0 && agentsInFile === 0) return;
  ignoreFailure(saveSession());
}

/** Back to the state of a fresh page; for tests. */
export function resetSessionSave(): void {
  agentsInFile = 0;
  autosaveHeld = false;
}
