// Which comes first when a terminal narrows: the terminal's own narrowing (it rewraps the lines it
// wrapped, as terminals do) or the program's redraw at the new width.
//
// A program that relies on the terminal to wrap its long lines (a shell's command line, less,
// vim, mc) must find the terminal already narrowed when it is told the new size: its redraw is
// laid out for the new width, and drawn into the old one it would be wrapped in the wrong places.
// A program that draws rows of its own below its prompt (an Ink program) erases its last frame by
// the count of rows it drew: were its rows, as wide as the old terminal, rewrapped first, each
// would take two rows and the erase would leave their first halves behind. Its redraw must come
// first, at the old width; the narrowing then finds no row too long but history.
//
// The rule, by screen: the alternate screen is never rewrapped, so its program is told after the
// terminal narrowed. On the main screen the program redraws first unless the cursor stands in a
// line the terminal wrapped (text that relies on the terminal's wrapping).

/** As much of xterm's buffer interface as the rule reads. */
interface BufferView {
  buffer?: {
    active: {
      type: 'normal' | 'alternate';
      baseY: number;
      cursorY: number;
      getLine(row: number): { isWrapped: boolean } | undefined;
    };
  };
}

export function redrawsBeforeNarrowing(terminal: BufferView): boolean {
  const buffer = terminal.buffer?.active;
  if (!buffer) return true;
  if (buffer.type === 'alternate') return false;
  const row = buffer.baseY + buffer.cursorY;
  const wrapped = buffer.getLine(row)?.isWrapped === true || buffer.getLine(row + 1)?.isWrapped === true;
  return !wrapped;
}
