// The real xterm in the test's document: it asks for media queries and a canvas, which the test
// document has not (its renderer then measures nothing, which the tests that use it do not need).
import { loadTerminalModules, type TerminalModules } from '../ui/terminalModules';

/** Gives the test document what xterm asks of it, and loads xterm. */
export function loadRealXterm(): Promise<TerminalModules> {
  window.matchMedia ??= ((query: string) => ({
    matches: false,
    media: query,
    onchange: null,
    addListener: () => undefined,
    removeListener: () => undefined,
    addEventListener: () => undefined,
    removeEventListener: () => undefined,
    dispatchEvent: () => false,
  })) as typeof window.matchMedia;
  HTMLCanvasElement.prototype.getContext = (() => null) as typeof HTMLCanvasElement.prototype.getContext;
  return loadTerminalModules();
}
