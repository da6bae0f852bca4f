// xterm brings its scroll bar in step with the buffer at every line that scrolls: a flood of short
// lines pays for it thousands of times per frame, a third of the time the terminal takes to parse
// them, and the page's answers wait meanwhile. Once per frame is enough (the bar is drawn once
// per frame): a scroll of the buffer asks the terminal for its frame-paced bring-in-step instead,
// which xterm itself uses after a resize. Reaches into xterm's view of the scroll bar, which its
// public interface does not offer; a build of xterm without it is left as it is.
interface ScrollBarSync {
  // Brings the scroll bar in step; without an argument, with the buffer's current position.
  _sync(ydisp?: number): void;
  // Brings it in step at the next frame (several calls before it make one).
  queueSync(ydisp?: number): void;
}

function scrollBarOf(terminal: object): ScrollBarSync | null {
  const core = (terminal as unknown as { _core?: { _viewport?: Partial<ScrollBarSync> } })._core;
  const viewport = core?._viewport;
  if (!viewport || typeof viewport._sync !== 'function' || typeof viewport.queueSync !== 'function') return null;
  return viewport as ScrollBarSync;
}

/**
 * Lets the opened terminal bring its scroll bar in step once per frame rather than at every
 * scrolled line. Returns whether it could.
 */
export function syncScrollBarPerFrame(terminal: object): boolean {
  const viewport = scrollBarOf(terminal);
  if (!viewport) return false;
  const sync = viewport._sync;
  // The buffer's scroll calls it without an argument; the frame's call passes the position.
  viewport._sync = function (this: ScrollBarSync, ...position: [number?]) {
    if (position.length === 0) this.queueSync();
    else sync.call(this, position[0]);
  };
  return true;
}
