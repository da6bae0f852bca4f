// One xterm.js terminal with its add-ons, apart from any React component: TerminalView opens one
// for its own element, and a terminal that must outlive its view (an agent's conversation, whose
// screen stays exact while another agent is shown) is made here and lent to a view. A terminal
// takes output before it is shown and keeps its screen while it is taken out of the page.
import type { ITerminalOptions } from '@xterm/xterm';
import type { FitAddon } from '@xterm/addon-fit';
import type { TerminalModules } from './terminalModules';
import { getTerminalTheme } from '../lib/theme';
import { currentFontSize } from '../lib/fontSize';
import { TERMINAL_SCROLLBACK } from '../lib/agentUtils';
import { releaseMemorySoon } from '../lib/releaseMemory';
import { isClaimedByFrame } from './frameKeys';
import { skipEmptySelectionRedraws } from './terminalSelectionRedraw';
import { pacedWriter } from './terminalSlices';
import { syncScrollBarPerFrame } from './terminalScrollSync';
import { paceFloodPaints, type PaintPace } from './terminalPaintPace';
import { shareStyles } from './terminalStyles';
import { openingPlace } from './terminalOpening';
import { controlChord, keepInputBoxEmpty, pasteText } from './terminalInput';
import { redrawsBeforeNarrowing } from './terminalNarrowing';
import { stateBeyondText } from './terminalModes';

/** What the owner of a terminal may do with it. */
export interface TerminalHandle {
  /** Writes output, in order after every earlier write; `done` runs once xterm has parsed it. */
  write(data: string, done?: () => void): void;
  /** Fits the terminal to its element; a hidden or detached element leaves the size as it was. */
  fit(): void;
  /** The size a fit would give now; null while the element is not laid out. */
  proposeSize(): { cols: number; rows: number } | null;
  readonly cols: number;
  readonly rows: number;
  focus(): void;
  /** Whether the keyboard focus is in the terminal. */
  hasFocus(): boolean;
  /**
   * The screen and scrollback (all of it, or its last `scrollback` lines) as escape-sequence text;
   * empty without the serialize add-on.
   */
  serialize(scrollback?: number): string;
  hasSelection(): boolean;
  getSelection(): string;
  selectAll(): void;
  /** Clears the screen and scrollback and resets every terminal mode. */
  reset(): void;
  /**
   * Pastes text as the terminal pastes from the clipboard: line breaks become carriage returns,
   * and the text is bracketed when the program asked for bracketed pastes. It arrives as data.
   */
  paste(text: string): void;
}

/** A terminal that can be shown in an element, taken out of the page and shown again. */
export interface TerminalInstance extends TerminalHandle {
  /**
   * Parses text now, before returning, ahead of anything written later: a screen rebuilt from its
   * text while the user waits for it. Only for a terminal nothing was written to yet. Answers
   * whether it could (else the text is written as output is, and parsed later).
   */
  fill(data: string): boolean;
  /** Whether `fill` parses at once (this build of xterm offers it). */
  readonly fillsAtOnce: boolean;
  /**
   * Whether narrowing waits for the program's redraw at the new size (see `redrawsBeforeNarrowing`
   * in terminalNarrowing.ts); otherwise the terminal is narrowed before the program is told.
   */
  redrawsBeforeNarrowing(): boolean;
  /**
   * The escape text that sets again what `serialize` leaves out (scroll region, mouse encoding,
   * cursor visibility and shape, title), to follow it; null when the terminal holds state that
   * text cannot set again (it must stay live).
   */
  stateBeyondText(): string | null;
  /** Sets the size in columns and rows (a later fit sets it to the element's again). */
  resize(cols: number, rows: number): void;
  /** Shows the terminal in the element: opened there the first time, moved there later. */
  attach(element: HTMLElement): void;
  /** Takes the terminal out of the page; its screen stays, and it goes on taking output. */
  detach(): void;
  /** Whether it has been shown in an element once (its first `attach` builds its view). */
  readonly opened: boolean;
  /** Everything the terminal produces from keys and text pastes. */
  onData(listener: (data: string) => void): () => void;
  /** A test for keys the terminal must leave alone (its owner handles them); null for none. */
  setKeyFilter(filter: ((event: KeyboardEvent) => boolean) | null): void;
  /** Reads the theme's colours again. */
  retheme(): void;
  /** Sets the font size (in pixels) of its cells. */
  setFontSize(size: number): void;
  /**
   * Disposes it; then asks for the page's memory back, thoroughly unless `thorough` is false (see
   * releaseMemory.ts: the thorough release makes the page's code compile again).
   */
  dispose(thorough?: boolean): void;
}

export interface TerminalInstanceOptions {
  /** Loads the serialize add-on, for terminals whose screen is saved. */
  serializable?: boolean;
  /**
   * Draws with the style sheet shared by every terminal made with this option (terminalStyles.ts)
   * rather than with style sheets of its own: for the many terminals that are kept, which all
   * follow the theme and the font size.
   */
  sharedStyles?: boolean;
  /** The size before the terminal is first fitted (xterm's 80 x 24 otherwise). */
  cols?: number;
  rows?: number;
}

/** Every text of a terminal, faint (dim) text included, is drawn at least this far from its background. */
export const TERMINAL_MINIMUM_CONTRAST = 4.5;

/** The options every terminal of the page shares. */
export function terminalOptions(): ITerminalOptions {
  return {
    theme: getTerminalTheme(),
    fontFamily: "'Geist Mono', 'Cascadia Code', 'Consolas', monospace",
    fontSize: currentFontSize(),
    lineHeight: 1.4,
    cursorBlink: true,
    cursorStyle: 'bar',
    scrollback: TERMINAL_SCROLLBACK,
    convertEol: false,
    drawBoldTextInBrightColors: false,
    minimumContrastRatio: TERMINAL_MINIMUM_CONTRAST,
    // The Unicode width add-on is reached through the terminal's proposed `unicode` interface.
    allowProposedApi: true,
  };
}

function sameColours(current: object | undefined, next: object): boolean {
  if (typeof current !== 'object') return false;
  const before = current as Record<string, unknown>;
  const keys = Object.keys(next);
  return (
    keys.length === Object.keys(before).length &&
    keys.every((key) => before[key] === (next as Record<string, unknown>)[key])
  );
}

// Fitting measures the element; xterm throws when its renderer is not ready (an element that is
// not laid out yet), which only means the size stays as it was until the next change.
function safeFit(fitAddon: FitAddon): void {
  try {
    fitAddon.fit();
  } catch {
    // Not laid out yet: the next size change fits again.
  }
}

/**
 * Moves the style elements xterm made inside the terminal's element (its colours and cell sizes,
 * scoped to this terminal) into the document's head. Inside the element they would leave and
 * enter the document with it on every switch of agents, and a style sheet that comes or goes makes
 * the page match every element against every rule again and lay the whole page out again (tens of
 * milliseconds); in the head they stay put. xterm keeps its own references to them (it updates
 * their text and removes them when the terminal is disposed), so where they stand is all that
 * changes.
 */
function keepStylesInHead(element: HTMLElement | undefined): void {
  if (!element) return;
  for (const style of element.querySelectorAll('style')) document.head.appendChild(style);
}

/**
 * Tells the terminal's renderer that its view is in sight again. xterm stops drawing a view that
 * is out of the page and learns that it is back from an intersection observer, whose report comes
 * only after the next frame: a terminal moved into the page would show blank rows for a frame or
 * two, its new screen drawn only after them. Told at once, it draws in the first frame. Reaches
 * into xterm's render service, which its public interface does not offer; a build of xterm
 * without it is left as it is.
 */
function resumeDrawing(terminal: object): void {
  const core = (terminal as { _core?: { _renderService?: { _handleIntersectionChange?: unknown } } })._core;
  const service = core?._renderService;
  if (typeof service?._handleIntersectionChange !== 'function') return;
  (service._handleIntersectionChange as (entry: { isIntersecting: boolean; intersectionRatio: number }) => void).call(
    service,
    { isIntersecting: true, intersectionRatio: 1 },
  );
}

/** xterm's synchronous write, reached through its core; null in a build of xterm without it. */
function syncWriteOf(terminal: object): ((data: string) => void) | null {
  const core = (terminal as { _core?: { writeSync?: (data: string) => void } })._core;
  return typeof core?.writeSync === 'function' ? core.writeSync.bind(core) : null;
}

/**
 * Parses `data` in the terminal at once. Rebuilding a screen from its text is the one parse the
 * user waits for: paced like output, it would share the page's turns with every terminal that is
 * printing, and take several times as long. xterm's public interface only parses later, so this
 * reaches its core's synchronous write; a build of xterm without it answers false.
 */
function parseNow(terminal: object, data: string): boolean {
  const writeSync = syncWriteOf(terminal);
  writeSync?.(data);
  return writeSync !== null;
}

export function createTerminal(
  { Terminal, FitAddon, SerializeAddon, UnicodeGraphemesAddon }: TerminalModules,
  options: TerminalInstanceOptions = {},
): TerminalInstance {
  const terminal = new Terminal({
    ...terminalOptions(),
    ...(options.cols && options.rows ? { cols: options.cols, rows: options.rows } : {}),
  });
  const fitAddon = new FitAddon();
  terminal.loadAddon(fitAddon);
  // Widths of wide characters, emoji and their sequences (skin tones, joined emoji) as the
  // programs lay them out, by grapheme cluster.
  terminal.loadAddon(new UnicodeGraphemesAddon());
  const serializeAddon = options.serializable ? new SerializeAddon() : null;
  if (serializeAddon) terminal.loadAddon(serializeAddon);

  let keyFilter: ((event: KeyboardEvent) => boolean) | null = null;
  // Set once the terminal is opened: the keys whose text the input box brings.
  let inputBox: ReturnType<typeof keepInputBoxEmpty> | null = null;
  // The frame's shortcuts pass on to the frame; every other key is the program's, unless the
  // owner takes it.
  terminal.attachCustomKeyEventHandler((event) => {
    if (isClaimedByFrame(event) || (keyFilter?.(event) ?? false)) return false;
    const chord = controlChord(event);
    if (chord !== null) {
      if (event.type === 'keydown') {
        event.preventDefault();
        terminal.input(chord);
      }
      return false;
    }
    return !(inputBox?.leavesKey(event) ?? false);
  });
  // A paste into a bracket goes without the characters that could end it (xterm's own paste
  // event is taken over for it; the element holds the input box, where the event is aimed).
  const bracketedPaste = () => terminal.modes.bracketedPasteMode;
  const onPasteEvent = (event: ClipboardEvent) => {
    const text = event.clipboardData?.getData('text/plain') ?? '';
    if (!bracketedPaste() || pasteText(text, true) === text) return;
    event.preventDefault();
    event.stopPropagation();
    terminal.paste(pasteText(text, true));
  };

  // The program's last title, which the serialized screen does not hold.
  let title = '';
  const titleSubscription = terminal.onTitleChange((next) => {
    title = next;
  });
  const listeners = new Set<(data: string) => void>();
  const dataSubscription = terminal.onData((data) => {
    for (const listener of [...listeners]) listener(data);
  });
  let opened = false;
  // Brings the shared style sheet in step with this terminal's theme and font; null for a
  // terminal with style sheets of its own, or not opened yet.
  let syncSharedStyles: (() => void) | null = null;
  // Draws a flooding terminal less often; null before it is opened.
  let paintPace: PaintPace | null = null;
  const writer = pacedWriter((piece, parsed) => {
    paintPace?.wrote(piece.length);
    terminal.write(piece, parsed);
  });
  // A new theme redraws every cell: only when a colour changed. Answers whether it did.
  const applyTheme = () => {
    const theme = getTerminalTheme();
    if (sameColours(terminal.options.theme, theme)) return false;
    terminal.options.theme = theme;
    return true;
  };
  // Answers whether the size changed.
  const applyFontSize = (size: number) => {
    if (terminal.options.fontSize === size) return false;
    terminal.options.fontSize = size;
    return true;
  };

  return {
    // In slices, a few milliseconds of parsing at a time, so the page takes its turns between them.
    write: (data, done) => writer.write(data, done),
    fill: (data) => {
      if (parseNow(terminal, data)) return true;
      writer.write(data);
      return false;
    },
    get fillsAtOnce() {
      return syncWriteOf(terminal) !== null;
    },
    fit: () => {
      if (opened) safeFit(fitAddon);
    },
    redrawsBeforeNarrowing: () => redrawsBeforeNarrowing(terminal),
    stateBeyondText: () => stateBeyondText(terminal, terminal.rows, title),
    resize: (cols, rows) => {
      if (cols > 0 && rows > 0 && (cols !== terminal.cols || rows !== terminal.rows)) terminal.resize(cols, rows);
    },
    proposeSize: () => {
      if (!opened) return null;
      try {
        const proposed = fitAddon.proposeDimensions();
        return proposed && proposed.cols > 0 && proposed.rows > 0 ? { cols: proposed.cols, rows: proposed.rows } : null;
      } catch {
        return null;
      }
    },
    get cols() {
      return terminal.cols;
    },
    get rows() {
      return terminal.rows;
    },
    focus: () => terminal.focus(),
    hasFocus: () => terminal.element?.contains(document.activeElement) === true,
    serialize: (scrollback) => serializeAddon?.serialize(scrollback === undefined ? undefined : { scrollback }) ?? '',
    hasSelection: () => terminal.hasSelection(),
    getSelection: () => terminal.getSelection(),
    selectAll: () => terminal.selectAll(),
    reset: () => {
      terminal.reset();
      title = '';
    },
    paste: (text) => terminal.paste(pasteText(text, bracketedPaste())),
    attach: (element) => {
      if (!opened) {
        opened = true;
        if (options.sharedStyles) {
          // Opened out of sight, where its style sheets restyle nothing else, then moved here. The
          // shared copy of its style sheets is taken from its own: the current theme and font.
          applyTheme();
          applyFontSize(currentFontSize());
          terminal.open(openingPlace());
          syncSharedStyles = shareStyles(terminal.element);
        } else {
          terminal.open(element);
          keepStylesInHead(terminal.element);
        }
        if (terminal.element && terminal.textarea) {
          inputBox = keepInputBoxEmpty(terminal.element, terminal.textarea, terminal);
          terminal.element.addEventListener('paste', onPasteEvent, true);
        }
        syncScrollBarPerFrame(terminal);
        skipEmptySelectionRedraws(terminal);
        paintPace = paceFloodPaints(terminal);
      }
      if (terminal.element && terminal.element.parentElement !== element) {
        keepStylesInHead(terminal.element);
        element.appendChild(terminal.element);
        if (element.isConnected) resumeDrawing(terminal);
      }
    },
    detach: () => terminal.element?.remove(),
    get opened() {
      return opened;
    },
    onData: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    setKeyFilter: (filter) => {
      keyFilter = filter;
    },
    retheme: () => {
      if (applyTheme()) syncSharedStyles?.();
    },
    setFontSize: (size) => {
      if (applyFontSize(size)) syncSharedStyles?.();
    },
    dispose: (thorough = true) => {
      listeners.clear();
      dataSubscription.dispose();
      titleSubscription.dispose();
      inputBox?.dispose();
      terminal.element?.removeEventListener('paste', onPasteEvent, true);
      writer.dispose();
      paintPace?.dispose();
      terminal.dispose();
      // Its cells and view are garbage now, which an idle page would keep.
      releaseMemorySoon(thorough);
    },
  };
}
