import { beforeAll, describe, expect, it } from 'vitest';
import { createTerminal } from './terminalInstance';
import { loadTerminalModules, type TerminalModules } from './terminalModules';

// The real xterm, not opened: what stands on its screen decides which comes first when it narrows.
let modules: TerminalModules;
beforeAll(async () => {
  HTMLCanvasElement.prototype.getContext = (() => null) as typeof HTMLCanvasElement.prototype.getContext;
  modules = await loadTerminalModules();
});

const box = (cols: number) =>
  [
    '\u256d' + '\u2500'.repeat(cols - 2) + '\u256e',
    '\u2502' + ' '.repeat(cols - 2) + '\u2502',
    '\u2570' + '\u2500'.repeat(cols - 2) + '\u256f',
  ].join('\r\n');

describe('narrowing a terminal', () => {
  it.each([
    ['an Ink frame as wide as the terminal below a prompt: the program redraws first', `> prompt\r\n${box(40)}`, true],
    ['a short shell prompt: the program redraws first (nothing of it is rewrapped)', 'out\r\n$ ls', true],
    ['a shell command line the terminal wrapped, cursor on its last row: narrowed first', `$ ${'x'.repeat(70)}`, false],
    ['the same with the cursor moved back to its first row', `$ ${'x'.repeat(70)}\x1b[A`, false],
    ['the alternate screen (less, vim, mc): narrowed first', `\x1b[?1049h${box(40)}`, false],
  ])('%s', (_, output, expected) => {
    const terminal = createTerminal(modules, { cols: 40, rows: 10 });
    try {
      terminal.fill(output);
      expect(terminal.redrawsBeforeNarrowing()).toBe(expected);
    } finally {
      terminal.dispose();
    }
  });
});
