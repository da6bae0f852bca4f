// Output is handed to xterm in slices, a few at a time. xterm parses what it was given in one go
// and yields to the rest of the page only after about 12 ms of parsing (between writes), so a large
// chunk, or many slices written at once, keep the page's main thread busy for that long at every
// turn: another agent's echo, a command's reply and the next frame all wait behind it. Here a
// terminal is given one slice at a time; the next follows in the same turn while the turn is
// young, and in a turn of its own once it has run for `TERMINAL_TURN_MS`, so whatever else waits
// runs between two turns of parsing.

/** The longest piece of output handed to xterm in one write, in UTF-16 code units. */
export const TERMINAL_WRITE_SLICE = 16 * 1024;
/** How long one turn of the page's main thread parses a terminal's output before it yields. */
export const TERMINAL_TURN_MS = 4;

/** Where the piece of `data` that starts at `from` ends: at most `limit` code units, never splitting a surrogate pair. */
function sliceEnd(data: string, from: number, limit: number): number {
  let to = Math.min(from + limit, data.length);
  // A high surrogate at the end of a piece stays with its low surrogate.
  if (to < data.length && to - from > 1) {
    const last = data.charCodeAt(to - 1);
    if (last >= 0xd800 && last <= 0xdbff) to--;
  }
  return to;
}

/** `data` as consecutive pieces of at most `limit` code units, never splitting a surrogate pair. */
export function sliceOutput(data: string, limit = TERMINAL_WRITE_SLICE): string[] {
  if (data.length <= limit) return [data];
  const pieces: string[] = [];
  for (let from = 0; from < data.length;) {
    const to = sliceEnd(data, from, limit);
    pieces.push(data.slice(from, to));
    from = to;
  }
  return pieces;
}

/** The terminal's own write: parses `piece` after everything written before, then runs `parsed`. */
export type TerminalWrite = (piece: string, parsed: () => void) => void;

export interface PacedWriterOptions {
  /** The longest slice, in code units. */
  slice?: number;
  /** How long a turn goes on handing slices before it yields. */
  turnMs?: number;
  /** The clock, in milliseconds. */
  now?: () => number;
  /** Runs `run` in a later turn of the page's main thread, after what waits already. */
  later?: (run: () => void) => void;
}

/** Writes output in order, sliced and paced; `done` runs once all of `data` (and what came before) is parsed. */
export interface PacedWriter {
  write(data: string, done?: () => void): void;
  /** Code units written and not yet handed to the terminal. */
  readonly waiting: number;
  /** Drops what was not handed on yet; nothing more is written. */
  dispose(): void;
}

interface Pending {
  data: string;
  /** How much of `data` went to the terminal already. */
  offset: number;
  done?: () => void;
}

// A later turn is a message the page posts to itself: it is taken after the tasks already waiting
// (an answer from the core, input), and unlike a timer a chain of them is never slowed down (a
// `MessageChannel` would do too, but WebKit passes its messages through another process).
const LATER_MESSAGE = 'vorn-terminal-output-turn';
const laterRuns: Array<() => void> = [];
let listening = false;

function runLater(run: () => void): void {
  if (typeof window === 'undefined') {
    setTimeout(run, 0);
    return;
  }
  if (!listening) {
    listening = true;
    // The text alone tells it: a message of another window that copied it only brings a turn
    // forward (the writer hands nothing on twice), and this one's own is then taken for nothing.
    window.addEventListener('message', (event) => {
      if (event.data === LATER_MESSAGE) laterRuns.shift()?.();
    });
  }
  laterRuns.push(run);
  window.postMessage(LATER_MESSAGE, window.location.origin === 'null' ? '*' : window.location.origin);
}

/**
 * A writer that hands `write` one slice of the output at a time: the next slice goes when the last
 * is parsed, within the same turn while it is younger than `turnMs`, else in a later turn. The
 * order of the output and of the `done` callbacks is the order of the writes.
 */
export function pacedWriter(write: TerminalWrite, options: PacedWriterOptions = {}): PacedWriter {
  const limit = options.slice ?? TERMINAL_WRITE_SLICE;
  const turnMs = options.turnMs ?? TERMINAL_TURN_MS;
  const now = options.now ?? (() => performance.now());
  const later = options.later ?? runLater;
  const queue: Pending[] = [];
  let head = 0;
  let waiting = 0;
  // A slice is with the terminal and its parse not confirmed yet.
  let busy = false;
  // A turn of the writer is asked for and has not come yet.
  let yielded = false;
  let disposed = false;
  // When the turn that parses the current slices began; reset once that turn is over.
  let turnStart = -1;

  const finishTurn = () => {
    turnStart = -1;
  };

  // Runs the callbacks of writes that hold nothing more to hand on (all before them is parsed).
  const settleEmpty = () => {
    while (head < queue.length && queue[head].offset >= queue[head].data.length) {
      const item = queue[head++];
      item.done?.();
    }
    if (head === queue.length) {
      queue.length = 0;
      head = 0;
    } else if (head >= 64 && head * 2 >= queue.length) {
      // Output that keeps coming never lets the queue run dry: drop what was handed on.
      queue.splice(0, head);
      head = 0;
    }
  };

  const handOn = () => {
    if (busy || disposed || head >= queue.length) return;
    const item = queue[head];
    const to = sliceEnd(item.data, item.offset, limit);
    const piece = item.offset === 0 && to === item.data.length ? item.data : item.data.slice(item.offset, to);
    item.offset = to;
    waiting -= piece.length;
    const last = to >= item.data.length;
    if (last) head++;
    busy = true;
    write(piece, () => {
      busy = false;
      if (disposed) return;
      if (turnStart < 0) {
        turnStart = now();
        queueMicrotask(finishTurn);
      }
      if (last) item.done?.();
      settleEmpty();
      if (head >= queue.length) return;
      if (now() - turnStart < turnMs) handOn();
      else if (!yielded) {
        yielded = true;
        later(() => {
          yielded = false;
          handOn();
        });
      }
    });
  };

  return {
    write(data, done) {
      if (disposed) return;
      queue.push({ data, offset: 0, done });
      waiting += data.length;
      if (!yielded) handOn();
    },
    get waiting() {
      return waiting;
    },
    dispose() {
      disposed = true;
      queue.length = 0;
      head = 0;
      waiting = 0;
    },
  };
}
