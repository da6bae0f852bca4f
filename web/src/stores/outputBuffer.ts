// Terminal output kept per agent and per run. Chunks carry a running sequence number: `start` is
// the number of the first kept chunk, so `start + chunks.length` is how many chunks were ever
// appended. A terminal remembers how many it has written and asks for exactly the rest, also after
// the cap has dropped old chunks it never saw.
import { MAX_OUTPUT_CHARACTERS, MAX_OUTPUT_CHUNKS } from '../lib/agentUtils';

export interface OutputBuffer {
  /**
   * Chunks exactly as received, oldest first; at most `MAX_OUTPUT_CHUNKS`, and no more old ones
   * than fit in the buffer's character cap (the newest chunk is always kept).
   */
  readonly chunks: readonly string[];
  /** The sequence number of `chunks[0]`: the count of chunks dropped from the front. */
  readonly start: number;
  /** The chunks' total length; counted from the chunks when absent. */
  readonly characters?: number;
}

export const EMPTY_OUTPUT: OutputBuffer = Object.freeze({
  chunks: Object.freeze([]) as readonly string[],
  start: 0,
  characters: 0,
});

function lengthOf(chunks: readonly string[]): number {
  let characters = 0;
  for (const chunk of chunks) characters += chunk.length;
  return characters;
}

/** One past the sequence number of the last chunk: the count of chunks ever appended. */
export function outputEnd(buffer: OutputBuffer | undefined): number {
  return buffer ? buffer.start + buffer.chunks.length : 0;
}

/**
 * A new buffer with the chunks appended and the oldest dropped beyond the caps (chunk count and
 * characters, `MAX_OUTPUT_CHARACTERS` unless given); one copy.
 */
export function appendChunks(
  buffer: OutputBuffer | undefined,
  added: readonly string[],
  maxCharacters = MAX_OUTPUT_CHARACTERS,
): OutputBuffer {
  const old = buffer ?? EMPTY_OUTPUT;
  const total = old.chunks.length + added.length;
  const at = (index: number) => (index < old.chunks.length ? old.chunks[index] : added[index - old.chunks.length]);
  let characters = (old.characters ?? lengthOf(old.chunks)) + lengthOf(added);
  // The oldest chunk kept: within the chunk cap, then past the oldest while the characters exceed
  // theirs (the newest is always kept).
  let first = 0;
  while (first < total - 1 && (total - first > MAX_OUTPUT_CHUNKS || characters > maxCharacters)) {
    characters -= at(first).length;
    first++;
  }
  const kept = new Array<string>(total - first);
  for (let index = first; index < total; index++) kept[index - first] = at(index);
  return { chunks: kept, start: old.start + first, characters };
}

export interface NewChunks {
  /** The chunks to write now, oldest first. */
  chunks: readonly string[];
  /** The count written once these are written: pass it to the next call. */
  next: number;
  /** Chunks that were dropped by the cap before they could be written. */
  skipped: number;
  /**
   * The buffer holds fewer chunks than were written (it was replaced or forgotten): the terminal
   * should clear its screen and write `chunks`, which are then the whole buffer.
   */
  restarted: boolean;
}

/** What a terminal that has written `written` chunks of this buffer still has to write. */
export function readNewChunks(buffer: OutputBuffer | undefined, written: number): NewChunks {
  const current = buffer ?? EMPTY_OUTPUT;
  const end = outputEnd(current);
  if (written > end) return { chunks: current.chunks, next: end, skipped: 0, restarted: true };
  const from = Math.max(written, current.start);
  return { chunks: current.chunks.slice(from - current.start), next: end, skipped: from - written, restarted: false };
}
