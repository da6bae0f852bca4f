// A shown terminal that floods draws all its rows again at every frame, and the view draws without
// compositing where there is no GPU: 12-16 ms of the page's main thread per frame at 30 rows, and
// an agent's echo or a click that comes meanwhile waits for it. While the terminal takes output
// faster than anyone reads, it draws at most once per `FLOOD_FRAME_MS` instead; the rows it holds
// back are drawn when that time is up, so the screen always ends as the output left it. A
// program's ordinary output draws at the next frame as before, and so does what follows the
// user's typing into the terminal, flood or not: for `TYPED_MS` after a key, its echo is not held
// back. Reaches into xterm's frame-paced drawing, which its public interface does not offer; a
// build of xterm without it is left as it is.

/** While a terminal floods, the least time between two drawings of its rows. */
export const FLOOD_FRAME_MS = 100;
/** Output of at least this many characters within `FLOOD_WINDOW_MS` is a flood. */
export const FLOOD_CHARACTERS = 32 * 1024;
export const FLOOD_WINDOW_MS = 100;
/** How long after the user typed into the terminal its rows draw at every frame (the echo's way). */
export const TYPED_MS = 250;

interface RowRefresh {
  refresh(rowStart: number | undefined, rowEnd: number | undefined, rowCount: number): void;
}

function refreshOf(terminal: object): RowRefresh | null {
  const core = (terminal as { _core?: { _renderService?: { _renderDebouncer?: Partial<RowRefresh> } } })._core;
  const debouncer = core?._renderService?._renderDebouncer;
  if (!debouncer || typeof debouncer.refresh !== 'function') return null;
  return debouncer as RowRefresh;
}

export interface PaintPace {
  /** Counts output handed to the terminal (its length in characters). */
  wrote(characters: number): void;
  /** Ends the pacing, with the terminal: rows held back are dropped. */
  dispose(): void;
}

/**
 * Paces the drawing of the opened terminal's rows while it floods. `onRender` is the terminal's
 * event for rows drawn. Answers null when this build of xterm offers no way to.
 */
export function paceFloodPaints(
  terminal: object & {
    onRender(listener: () => void): { dispose(): void };
    /** What the user types or pastes into the terminal. */
    onData(listener: () => void): { dispose(): void };
  },
  now: () => number = () => performance.now(),
): PaintPace | null {
  const debouncer = refreshOf(terminal);
  if (!debouncer) return null;
  const refresh = debouncer.refresh;
  let lastDrawn = -Infinity;
  let typed = -Infinity;
  // Output of the current window and the one before it.
  let windowStart = now();
  let inWindow = 0;
  let inPrevious = 0;
  let held: { start: number; end: number; count: number } | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let paced = true;

  const flooding = () => {
    const at = now();
    if (at - windowStart >= FLOOD_WINDOW_MS) {
      inPrevious = at - windowStart >= 2 * FLOOD_WINDOW_MS ? 0 : inWindow;
      inWindow = 0;
      windowStart = at;
    }
    return inWindow + inPrevious >= FLOOD_CHARACTERS;
  };
  const drawHeld = () => {
    timer = null;
    const rows = held;
    held = null;
    if (rows) refresh.call(debouncer, rows.start, rows.end, rows.count);
  };
  const rendered = terminal.onRender(() => {
    lastDrawn = now();
  });
  const input = terminal.onData(() => {
    typed = now();
  });

  debouncer.refresh = function (this: RowRefresh, rowStart, rowEnd, rowCount) {
    const start = rowStart ?? 0;
    const end = rowEnd ?? rowCount - 1;
    const at = now();
    const wait = lastDrawn + FLOOD_FRAME_MS - at;
    if (!paced || wait <= 0 || at - typed < TYPED_MS || !flooding()) {
      // With the rows held back, if any.
      const rows = held;
      held = null;
      if (timer !== null) clearTimeout(timer);
      timer = null;
      refresh.call(this, Math.min(start, rows?.start ?? start), Math.max(end, rows?.end ?? end), rowCount);
      return;
    }
    held = held
      ? { start: Math.min(held.start, start), end: Math.max(held.end, end), count: rowCount }
      : { start, end, count: rowCount };
    timer ??= setTimeout(drawHeld, wait);
  };

  return {
    wrote: (characters) => {
      flooding();
      inWindow += characters;
    },
    dispose: () => {
      paced = false;
      rendered.dispose();
      input.dispose();
      if (timer !== null) clearTimeout(timer);
      timer = null;
      held = null;
    },
  };
}
