// The terminal state that a screen kept as text (the serialize add-on: cells, cursor position and
// the DEC modes it knows) leaves out, as escape text that sets it again: the scroll region, the
// mouse report encoding, the cursor's visibility and shape, and the title. Character sets designated
// by the program are not kept: a terminal with any is not frozen. Read from xterm's core, which its
// public interface does not offer; a build of xterm without these parts is not frozen either.

interface CoreView {
  buffer?: { scrollTop: number; scrollBottom: number; x: number; y: number };
  coreService?: {
    isCursorHidden: boolean;
    decPrivateModes: { origin: boolean; cursorStyle?: string; cursorBlink?: boolean };
  };
  coreMouseService?: { activeEncoding: string };
  _charsetService?: { glevel: number; charset: unknown; _charsets?: unknown[] };
}

const ENCODING_MODES: Readonly<Record<string, string>> = { DEFAULT: '', SGR: '\x1b[?1006h', SGR_PIXELS: '\x1b[?1016h' };
const CURSOR_SHAPES: Readonly<Record<string, number>> = { block: 1, underline: 3, bar: 5 };

/**
 * The escape text that restores what the kept text leaves out, to be parsed after it; null when the
 * terminal holds state that cannot be restored this way (it must not be frozen).
 */
export function stateBeyondText(terminal: object, rows: number, title: string): string | null {
  const core = (terminal as { _core?: CoreView })._core;
  const { buffer, coreService, coreMouseService, _charsetService: charsets } = core ?? {};
  if (!buffer || !coreService || !coreMouseService || !charsets) return null;
  if (
    charsets.glevel !== 0 ||
    charsets.charset !== undefined ||
    (charsets._charsets ?? []).some((set) => set !== undefined)
  ) {
    return null;
  }
  const encoding = ENCODING_MODES[coreMouseService.activeEncoding];
  if (encoding === undefined) return null;
  let text = encoding;
  if (buffer.scrollTop !== 0 || buffer.scrollBottom !== rows - 1) {
    // Setting the region homes the cursor (to the region's top in origin mode): put it back.
    const row = coreService.decPrivateModes.origin ? buffer.y - buffer.scrollTop : buffer.y;
    text += `\x1b[${buffer.scrollTop + 1};${buffer.scrollBottom + 1}r\x1b[${row + 1};${buffer.x + 1}H`;
  }
  if (coreService.isCursorHidden) text += '\x1b[?25l';
  const shape = coreService.decPrivateModes.cursorStyle;
  if (shape !== undefined) {
    const code = CURSOR_SHAPES[shape];
    if (code === undefined) return null;
    text += `\x1b[${code + (coreService.decPrivateModes.cursorBlink === false ? 1 : 0)} q`;
  }
  if (title !== '') text += `\x1b]0;${title}\x07`;
  return text;
}
