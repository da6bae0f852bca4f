// The page's one xterm.js wrapper. Every terminal pane (agent conversation, shell, run) is a
// TerminalView: it owns one xterm Terminal with the fit add-on (and, on request, the serialize
// add-on), opens it in its own element, keeps it fitted to that element and disposes it on
// unmount. Output never passes through React: the owner receives a TerminalHandle in `onReady`
// and writes to it from its own subscription, so a chunk of output costs no render (xterm takes it
// in slices, terminalSlices.ts). No other module imports xterm.js; it is loaded when the first terminal mounts
// (terminalModules.ts).
import { useEffect, useRef, type CSSProperties } from 'react';
import type { ITerminalOptions } from '@xterm/xterm';
import type { FitAddon } from '@xterm/addon-fit';
import { loadedTerminalModules, loadTerminalModules, type TerminalModules } from './terminalModules';
import { getTerminalTheme, THEME_CHANGED_EVENT } from '../lib/theme';
import { currentFontSize, FONT_SIZE_CHANGED_EVENT } from '../lib/fontSize';
import { TERMINAL_SCROLLBACK } from '../lib/agentUtils';
import { isClaimedByFrame } from './frameKeys';
import { writeInSlices } from './terminalSlices';

/** What the owner of a TerminalView may do with its terminal. */
export interface TerminalHandle {
  /** Writes output, in order after every earlier write; `done` runs once xterm has parsed it. */
  write(data: string, done?: () => void): void;
  /** Fits the terminal to its element; a hidden or detached element leaves the size as it was. */
  fit(): void;
  readonly cols: number;
  readonly rows: number;
  focus(): void;
  /** The screen and scrollback as escape-sequence text; empty without the serialize add-on. */
  serialize(): string;
  hasSelection(): boolean;
  getSelection(): string;
  selectAll(): void;
  /** Clears the screen and scrollback and resets every terminal mode. */
  reset(): void;
}

export interface TerminalViewProps {
  /**
   * Runs once the terminal is open and fitted. The function it returns runs on unmount before
   * the terminal is disposed (so it can still serialize the screen).
   */
  onReady?: (terminal: TerminalHandle) => void | (() => void);
  /** Everything the terminal produces from keys and text pastes. */
  onData?: (data: string) => void;
  /** Answers true for a key the terminal must leave alone (the owner handles it). */
  interceptKey?: (event: KeyboardEvent) => boolean;
  /** Runs in the animation frame after each change of the element's size, after the fit. */
  onResize?: (terminal: TerminalHandle) => void;
  /** Re-reads the theme's colours whenever the theme changes. */
  followTheme?: boolean;
  /** Loads the serialize add-on, for terminals whose screen is saved with the session. */
  serializable?: boolean;
  className?: string;
  style?: CSSProperties;
}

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
  };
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

export function TerminalView(props: TerminalViewProps) {
  const elementRef = useRef<HTMLDivElement>(null);
  // The callbacks are read through a ref so that new closures from a re-render reach the
  // terminal without rebuilding it.
  const propsRef = useRef(props);
  propsRef.current = props;
  const followTheme = props.followTheme ?? true;
  const serializable = props.serializable ?? false;

  useEffect(() => {
    const element = elementRef.current;
    if (!element) return;
    // The first terminal waits for xterm.js to load; every later one opens at once.
    let close: (() => void) | null = null;
    let unmounted = false;
    const ready = loadedTerminalModules();
    if (ready) {
      close = openTerminal(ready, element);
    } else {
      loadTerminalModules().then(
        (modules) => {
          if (!unmounted) close = openTerminal(modules, element);
        },
        (error: unknown) => console.error('the terminal could not be loaded', error),
      );
    }
    return () => {
      unmounted = true;
      close?.();
    };
  }, [followTheme, serializable]);

  function openTerminal({ Terminal, FitAddon, SerializeAddon }: TerminalModules, element: HTMLElement): () => void {
    const terminal = new Terminal(terminalOptions());
    const fitAddon = new FitAddon();
    terminal.loadAddon(fitAddon);
    const serializeAddon = serializable ? new SerializeAddon() : null;
    if (serializeAddon) terminal.loadAddon(serializeAddon);
    // The frame's shortcuts pass on to the frame; every other key is the program's, unless the
    // owner takes it.
    terminal.attachCustomKeyEventHandler(
      (event) => !isClaimedByFrame(event) && !(propsRef.current.interceptKey?.(event) ?? false),
    );
    terminal.open(element);
    safeFit(fitAddon);

    const handle: TerminalHandle = {
      // In slices, so that xterm's parse of a large chunk lets the page take its turn between them.
      write: (data, done) => writeInSlices((piece, parsed) => terminal.write(piece, parsed), data, done),
      fit: () => safeFit(fitAddon),
      get cols() {
        return terminal.cols;
      },
      get rows() {
        return terminal.rows;
      },
      focus: () => terminal.focus(),
      serialize: () => serializeAddon?.serialize() ?? '',
      hasSelection: () => terminal.hasSelection(),
      getSelection: () => terminal.getSelection(),
      selectAll: () => terminal.selectAll(),
      reset: () => terminal.reset(),
    };

    const dataSubscription = terminal.onData((data) => propsRef.current.onData?.(data));

    let frame: number | null = null;
    const observer =
      typeof ResizeObserver === 'undefined'
        ? null
        : new ResizeObserver(() => {
            if (frame !== null) cancelAnimationFrame(frame);
            frame = requestAnimationFrame(() => {
              frame = null;
              safeFit(fitAddon);
              propsRef.current.onResize?.(handle);
            });
          });
    observer?.observe(element);

    const retheme = () => {
      terminal.options.theme = getTerminalTheme();
    };
    if (followTheme) window.addEventListener(THEME_CHANGED_EVENT, retheme);
    // A new size changes the cells, not the element: fit again and tell the owner the new grid.
    const resize = () => {
      terminal.options.fontSize = currentFontSize();
      safeFit(fitAddon);
      propsRef.current.onResize?.(handle);
    };
    window.addEventListener(FONT_SIZE_CHANGED_EVENT, resize);

    const release = propsRef.current.onReady?.(handle);

    return () => {
      if (typeof release === 'function') release();
      if (followTheme) window.removeEventListener(THEME_CHANGED_EVENT, retheme);
      window.removeEventListener(FONT_SIZE_CHANGED_EVENT, resize);
      observer?.disconnect();
      if (frame !== null) cancelAnimationFrame(frame);
      dataSubscription.dispose();
      terminal.dispose();
    };
  }

  return <div ref={elementRef} className={props.className} style={props.style} />;
}
