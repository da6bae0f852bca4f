// How a terminal receives output: through a store subscription rather than a React render per
// chunk. The writer gets exactly the chunks it has not written yet, in order, also after the
// buffer's cap has dropped old chunks.
import { entryOf } from '../lib/copyOnWrite';
import { readNewChunks, type NewChunks, type OutputBuffer } from './outputBuffer';
import { useAgentStore, type AgentStoreHook } from './agentStore';
import type { AgentStoreState } from './agentStoreState';

export type OutputWriter = (update: NewChunks) => void;

/**
 * Calls `write` at once with the buffer's chunks after the first `written`, then with every later
 * addition. Returns the function that stops following.
 */
export function followOutput(
  store: AgentStoreHook,
  select: (state: AgentStoreState) => OutputBuffer | undefined,
  write: OutputWriter,
  written = 0,
): () => void {
  let buffer = select(store.getState());
  let count = written;
  const deliver = () => {
    const update = readNewChunks(buffer, count);
    count = update.next;
    if (update.chunks.length > 0 || update.restarted) write(update);
  };
  deliver();
  return store.subscribe((state) => {
    const next = select(state);
    if (next === buffer) return;
    buffer = next;
    deliver();
  });
}

/** Follows one agent's conversation output in the page's agent store. */
export function followConversation(agentId: string, write: OutputWriter, written = 0): () => void {
  return followOutput(useAgentStore, (state) => entryOf(state.conversationBuffers, agentId), write, written);
}

/** Follows one run's output in the page's agent store. */
export function followRunOutput(runId: string, write: OutputWriter, written = 0): () => void {
  return followOutput(useAgentStore, (state) => entryOf(state.runOutputBuffers, runId), write, written);
}
