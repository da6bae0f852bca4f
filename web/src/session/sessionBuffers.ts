// What the session keeps of each agent's conversation terminal: the shown terminal's screen and
// scrollback, else the hidden one's as it was left (while no output came since), else a screen
// saved in the store, else the raw output chunks; of each at most
// the last `SESSION_BUFFER_CHARACTERS`, from the start of a line, so the session file (and every
// autosave that sends it) stays small however much the agents print.
import { entryOf } from '../lib/copyOnWrite';
import { useAgentStore } from '../stores/agentStore';
import '../ui/terminalRegistry';
import { savedScreen } from '../ui/conversationScreens';
import { droppingThrow } from '../lib/failures';

/** Characters (UTF-16 code units) of screen and scrollback saved per agent. */
export const SESSION_BUFFER_CHARACTERS = 256 * 1024;

/**
 * The end of the chunks that fits in `limit` characters, starting after a line break where the
 * cut falls inside a chunk (the line it cut would be shown broken), else at the cut.
 */
export function lastCharacters(chunks: readonly string[], limit = SESSION_BUFFER_CHARACTERS): string[] {
  let total = 0;
  let first = chunks.length;
  while (first > 0 && total + chunks[first - 1].length <= limit) total += chunks[--first].length;
  if (first === 0) return [...chunks];
  const cut = chunks[first - 1];
  let start = cut.length - (limit - total);
  // Never half a surrogate pair.
  if (start < cut.length && cut.charCodeAt(start) >= 0xdc00 && cut.charCodeAt(start) <= 0xdfff) start += 1;
  const lineStart = cut.indexOf('\n', start);
  const head = lineStart < 0 ? (first === chunks.length ? cut.slice(start) : '') : cut.slice(lineStart + 1);
  const tail = chunks.slice(first);
  return head ? [head, ...tail] : tail;
}

/** What the session keeps of one agent's terminal; undefined for nothing. */
export function sessionBufferOf(agentId: string): string[] | undefined {
  const { terminalSnapshots, conversationBuffers } = useAgentStore.getState();
  const serializer = entryOf(window.__xterm_serialize_addons ?? {}, agentId);
  // A terminal that cannot serialize falls back to what the store holds.
  const screen = serializer ? droppingThrow(() => serializer.serialize()) : undefined;
  if (screen !== undefined) return lastCharacters([screen]);
  const snapshot = savedScreen(agentId) ?? entryOf(terminalSnapshots, agentId);
  if (snapshot) return lastCharacters([snapshot]);
  const output = entryOf(conversationBuffers, agentId);
  return output ? lastCharacters(output.chunks) : undefined;
}

export function getSessionBuffers(): Record<string, string[]> {
  const buffers: Record<string, string[]> = {};
  for (const agent of useAgentStore.getState().agents) {
    const buffer = sessionBufferOf(agent.id);
    if (buffer) buffers[agent.id] = buffer;
  }
  return buffers;
}
