// Decides which of an agent's buffered output chunks a terminal still has to write. The store
// keeps at most the newest 5,000 chunks and numbers every chunk it ever appended; a chunk's number
// is its position in the agent's whole output. The writer remembers the number of the next chunk
// it owes the terminal, so no chunk is written twice or skipped, also once old chunks are being
// dropped from the front of the buffer.

/** An agent's buffered output: the kept chunks and the number one past the newest chunk. */
export interface ChunkWindow {
  chunks: readonly string[];
  /** How many chunks were ever appended; the last kept chunk has the number `end - 1`. */
  end: number;
}

/** Resets character attributes, so replayed output cannot leave colours on for what follows. */
export const ATTRIBUTE_RESET = '\x1b[0m';

export interface ChunkWrite {
  data: string;
  /** True for the first fill of an empty terminal; the view is revealed when it completes. */
  firstFill: boolean;
}

export class ChunkWriter {
  private m_next: number | null = null;

  /** Number of the next chunk owed to the terminal; null until the first fill. */
  get next(): number | null {
    return this.m_next;
  }

  /**
   * The writes that bring the terminal up to date with the window, in order: the first fill is
   * one joined write, later chunks one write each.
   */
  take(window: ChunkWindow): ChunkWrite[] {
    const { chunks, end } = window;
    const first = end - chunks.length;
    if (this.m_next === null) {
      this.m_next = end;
      if (chunks.length === 0) return [];
      return [{ data: chunks.join('') + ATTRIBUTE_RESET, firstFill: true }];
    }
    // Chunks dropped from the buffer before they were written cannot be recovered; the writer
    // resumes at the oldest one still kept.
    const from = Math.max(this.m_next, first);
    const writes: ChunkWrite[] = [];
    for (let number = from; number < end; number += 1) {
      writes.push({ data: chunks[number - first], firstFill: false });
    }
    this.m_next = Math.max(this.m_next, end);
    return writes;
  }
}
