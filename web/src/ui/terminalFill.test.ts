import { beforeAll, describe, expect, it } from 'vitest';
import { createTerminal } from './terminalInstance';
import { loadTerminalModules, type TerminalModules } from './terminalModules';

// The real xterm, not opened: a screen rebuilt from its text is parsed before `fill` returns.
let modules: TerminalModules;
beforeAll(async () => {
  // Its character measuring asks for a canvas, which the test document has not.
  HTMLCanvasElement.prototype.getContext = (() => null) as typeof HTMLCanvasElement.prototype.getContext;
  modules = await loadTerminalModules();
});

describe('filling a terminal from a screen kept as text', () => {
  it('parses the text at once, and later output comes after it', async () => {
    const terminal = createTerminal(modules, { serializable: true, cols: 40, rows: 5 });
    try {
      const text = Array.from({ length: 30 }, (_, index) => `line ${index}`).join('\r\n');
      terminal.fill(`${text}\r\n\x1b[31mred\x1b[0m`);
      const filled = terminal.serialize();
      expect(filled).toContain('line 0');
      expect(filled).toContain('line 29');
      expect(filled).toContain('red');

      await new Promise<void>((resolve) => terminal.write('\r\nafter', resolve));
      const written = terminal.serialize();
      expect(written.indexOf('after')).toBeGreaterThan(written.indexOf('red'));
    } finally {
      terminal.dispose();
    }
  });
});
