// Saving the session, shared by the autosave timer and the close flow. It remembers how many
// agents the session file holds as far as this page knows, so that a session whose agents were all
// removed is saved once more (empty) instead of bringing them back at the next start, and it lets
// the close flow hold the timer off while it saves, stops and exits.
import { backendApi } from '../bridge/backendApi';
import { ignoreFailure } from '../lib/failures';
import { useAgentStore } from '../stores/agentStore';
import { msUntilQuiet } from '../lib/userActivity';
import { getSessionBuffers, sessionBufferOf } from './sessionBuffers';

export const AUTOSAVE_INTERVAL_MS = 30_000;
/**
 * The longest one turn of an autosave holds the page: the terminal contents are gathered a few
 * agents at a time (taking a terminal's text costs tens of milliseconds), and the save is sent in a
 * turn of its own unless gathering was quick.
 */
export const AUTOSAVE_SLICE_MS = 8;

let agentsInFile = 0;
let autosaveHeld = false;
// Cancels the autosave under way (gathering, or waiting for the user to leave the page alone).
let autosaving: (() => void) | null = null;

async function persist(buffers: Record<string, string[]>): Promise<void> {
  const { agents, agentTitles } = useAgentStore.getState();
  const count = agents.length;
  await backendApi.persistSession({ ...agentTitles }, buffers);
  agentsInFile = count;
}

/** Saves the listed agents with their titles and terminal contents; rejects with the core's text. */
export async function saveSession(): Promise<void> {
  await persist(getSessionBuffers());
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
 * the file holds none either; not while the last one is still under way. It works only while the
 * user leaves the page alone (userActivity.ts), in turns of at most `AUTOSAVE_SLICE_MS`, and stops
 * when the close flow takes over. Failures are dropped.
 */
export function autosaveOnce(): void {
  const { agents, isRestoring } = useAgentStore.getState();
  if (autosaveHeld || isRestoring || autosaving) return;
  if (agents.length === 0 && agentsInFile === 0) return;
  const pending = agents.map((agent) => agent.id);
  const buffers: Record<string, string[]> = {};
  let timer: ReturnType<typeof setTimeout> | null = null;
  const turn = () => {
    timer = null;
    if (autosaveHeld) {
      autosaving = null;
      return;
    }
    const wait = msUntilQuiet();
    if (wait > 0) {
      timer = setTimeout(turn, wait);
      return;
    }
    const started = performance.now();
    while (pending.length > 0) {
      const id = pending.shift() as string;
      const buffer = sessionBufferOf(id);
      if (buffer) buffers[id] = buffer;
      if (performance.now() - started >= AUTOSAVE_SLICE_MS) {
        timer = setTimeout(turn, 0);
        return;
      }
    }
    autosaving = null;
    ignoreFailure(persist(buffers));
  };
  autosaving = () => {
    if (timer !== null) clearTimeout(timer);
    autosaving = null;
  };
  turn();
}

/** Back to the state of a fresh page; for tests. */
export function resetSessionSave(): void {
  autosaving?.();
  agentsInFile = 0;
  autosaveHeld = false;
}
