// The page's one xterm.js view. Every terminal pane (agent conversation, shell, run) is a
// TerminalView: it shows one terminal (terminalInstance.ts) in its own element, keeps it fitted to
// that element and, for a terminal of its own, disposes it on unmount; a terminal lent to it by
// its owner (`borrow`) is only taken out of the page again. Output never passes through React: the
// owner receives a TerminalHandle in `onReady` and writes to it from its own subscription, so a
// chunk of output costs no render (xterm takes it in slices, terminalSlices.ts). xterm.js is
// loaded when the first terminal mounts (terminalModules.ts); only terminalInstance.ts uses it.
import { useEffect, useRef, type CSSProperties } from 'react';
import { loadedTerminalModules, loadTerminalModules, type TerminalModules } from './terminalModules';
import { currentFontSize } from '../lib/fontSize';
import { windowEvents } from '../lib/windowEvents';
import { createTerminal, type TerminalHandle, type TerminalInstance } from './terminalInstance';

export { terminalOptions, type TerminalHandle } from './terminalInstance';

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
  /**
   * When given, a change that makes the terminal narrower, while its program redraws before the
   * terminal narrows (terminalNarrowing.ts), is not fitted at once: this is told the new size and
   * fits (then `onResize`) by calling `apply`, for instance once the program has redrawn at that
   * size. Otherwise the terminal is fitted first and the owner told after (`onResize`).
   */
  holdNarrowing?: (size: { cols: number; rows: number }, apply: () => void) => void;
  /** Re-reads the theme's colours whenever the theme changes. */
  followTheme?: boolean;
  /** Loads the serialize add-on, for terminals whose screen is saved with the session. */
  serializable?: boolean;
  /**
   * Shows a terminal its owner keeps instead of one of the view's own: asked for once the
   * terminal modules are loaded, taken out of the page (not disposed) on unmount.
   */
  borrow?: (modules: TerminalModules) => TerminalInstance;
  className?: string;
  style?: CSSProperties;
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

  function openTerminal(modules: TerminalModules, element: HTMLElement): () => void {
    const borrowed = propsRef.current.borrow?.(modules) ?? null;
    const terminal = borrowed ?? createTerminal(modules, { serializable });
    terminal.setKeyFilter((event) => propsRef.current.interceptKey?.(event) ?? false);
    terminal.attach(element);
    // A lent terminal may have missed theme and font size changes while it was out of the page.
    if (borrowed) {
      terminal.retheme();
      terminal.setFontSize(currentFontSize());
    }
    let closed = false;
    const applySize = () => {
      if (closed) return;
      terminal.fit();
      propsRef.current.onResize?.(terminal);
    };
    // Answers whether the narrowing waits for the owner (the program's redraw comes first).
    const holdsNarrowing = () => {
      const hold = propsRef.current.holdNarrowing;
      const proposed = hold ? terminal.proposeSize() : null;
      if (!hold || !proposed || proposed.cols >= terminal.cols || !terminal.redrawsBeforeNarrowing()) return false;
      hold(proposed, applySize);
      return true;
    };
    // A terminal shown again after the panel narrowed meanwhile narrows as it would have in sight.
    if (!borrowed || !holdsNarrowing()) terminal.fit();

    const stopData = terminal.onData((data) => propsRef.current.onData?.(data));

    let frame: number | null = null;
    const observer =
      typeof ResizeObserver === 'undefined'
        ? null
        : new ResizeObserver(() => {
            if (frame !== null) cancelAnimationFrame(frame);
            frame = requestAnimationFrame(() => {
              frame = null;
              if (!holdsNarrowing()) applySize();
            });
          });
    observer?.observe(element);

    const retheme = () => terminal.retheme();
    const endRetheme = followTheme ? windowEvents.themeChanged.listen(retheme) : null;
    // A new size changes the cells, not the element: fit again and tell the owner the new grid.
    const resize = () => {
      terminal.setFontSize(currentFontSize());
      terminal.fit();
      propsRef.current.onResize?.(terminal);
    };
    const endResize = windowEvents.fontSizeChanged.listen(resize);

    const release = propsRef.current.onReady?.(terminal);

    return () => {
      closed = true;
      if (typeof release === 'function') release();
      endRetheme?.();
      endResize();
      observer?.disconnect();
      if (frame !== null) cancelAnimationFrame(frame);
      stopData();
      terminal.setKeyFilter(null);
      if (borrowed) borrowed.detach();
      else terminal.dispose();
    };
  }

  return <div ref={elementRef} className={props.className} style={props.style} />;
}
