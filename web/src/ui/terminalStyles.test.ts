import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { createTerminal, type TerminalInstance } from './terminalInstance';
import type { TerminalModules } from './terminalModules';
import { loadRealXterm } from '../test/realXterm';
import { SHARED_STYLES_CLASS, sharedRules, sharedStyleText } from './terminalStyles';

// The real xterm, opened in the test's document.
let modules: TerminalModules;
beforeAll(async () => {
  modules = await loadRealXterm();
});

const made: TerminalInstance[] = [];
afterEach(() => {
  for (const terminal of made.splice(0)) terminal.dispose();
  document.body.replaceChildren();
  document.documentElement.style.removeProperty('--error');
});

/** A kept terminal shown in an element of the page. */
function shownTerminal(): { terminal: TerminalInstance; element: HTMLElement } {
  const element = document.createElement('div');
  document.body.appendChild(element);
  const terminal = createTerminal(modules, { serializable: true, sharedStyles: true, cols: 40, rows: 10 });
  made.push(terminal);
  terminal.attach(element);
  return { terminal, element };
}

const styleElementsOfThePage = () => document.querySelectorAll('style').length;

describe('the style sheet kept terminals share', () => {
  it('scopes a terminal’s own rules and cursor animations to the shared class', () => {
    const own =
      '.xterm-dom-renderer-owner-12 .xterm-rows { color: red; }' +
      '.xterm-dom-renderer-owner-12.focus .xterm-selection div { color: blue; }' +
      '@keyframes blink_bar_12 { 50% { box-shadow: none; } }' +
      '.xterm-dom-renderer-owner-12 .xterm-cursor { animation: blink_bar_12 1s step-end infinite; }';
    const shared = sharedRules(own);
    expect(shared).not.toMatch(/owner-12|_12\b/);
    expect(shared).toContain(`.${SHARED_STYLES_CLASS} .xterm-rows { color: red; }`);
    expect(shared).toContain(`.${SHARED_STYLES_CLASS}.focus .xterm-selection div`);
    expect(shared).toContain('@keyframes blink_bar_shared');
    expect(shared).toContain('animation: blink_bar_shared 1s');
  });

  it('adds one style element to the page however many terminals are opened, none inside them', () => {
    const first = shownTerminal();
    const afterFirst = styleElementsOfThePage();
    const others = [shownTerminal(), shownTerminal(), shownTerminal()];
    // Before, every terminal added three style elements of its own (some 800 rules).
    expect(styleElementsOfThePage()).toBe(afterFirst);
    for (const { element } of [first, ...others]) {
      const view = element.querySelector('.xterm');
      expect(view?.classList.contains(SHARED_STYLES_CLASS)).toBe(true);
      expect(element.querySelectorAll('style')).toHaveLength(0);
    }
    const text = sharedStyleText() ?? '';
    expect(text).toContain(`.${SHARED_STYLES_CLASS} .xterm-fg-1 {`);
    expect(text).not.toContain('xterm-dom-renderer-owner');
  });

  it('follows a new theme and a new font size', () => {
    const { terminal } = shownTerminal();
    shownTerminal();
    document.documentElement.style.setProperty('--error', '#123456');
    terminal.retheme();
    expect(sharedStyleText()).toMatch(/\.xterm-fg-1 \{ color: #123456; \}/);
    terminal.setFontSize(17);
    expect(sharedStyleText()).toContain('font-size: 17px');
  });

  it('opens a terminal out of the page’s own tree, so its style sheets never enter the page', () => {
    shownTerminal();
    const added: Node[] = [];
    const observer = new MutationObserver((records) => {
      for (const record of records) added.push(...Array.from(record.addedNodes));
    });
    observer.observe(document, { childList: true, subtree: true });
    shownTerminal();
    // Mutation records are delivered at the next microtask; take them now.
    for (const record of observer.takeRecords()) added.push(...Array.from(record.addedNodes));
    observer.disconnect();
    expect(added.some((node) => node.nodeName === 'STYLE')).toBe(false);
  });
});
