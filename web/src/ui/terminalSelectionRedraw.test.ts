import { beforeAll, describe, expect, it } from 'vitest';
import type { loadTerminalModules } from './terminalModules';
import { loadRealXterm } from '../test/realXterm';
import { skipEmptySelectionRedraws } from './terminalSelectionRedraw';

// The real xterm, opened in the test's document: it asks for media queries and a canvas, which the
// test document has not (the renderer measures nothing here, which changes nothing below).
type XtermModule = Awaited<ReturnType<typeof loadTerminalModules>>;
type XtermTerminal = InstanceType<XtermModule['Terminal']>;
let Terminal: XtermModule['Terminal'];
beforeAll(async () => {
  ({ Terminal } = await loadRealXterm());
});

const frames = async (count: number) => {
  for (let frame = 0; frame < count; frame++) await new Promise((resolve) => requestAnimationFrame(resolve));
};

interface Opened {
  terminal: XtermTerminal;
  /** How often the renderer redrew the selection (each time the whole screen). */
  redraws: () => number;
}

async function openTerminal(skipping: boolean): Promise<Opened> {
  const element = document.createElement('div');
  document.body.appendChild(element);
  const terminal = new Terminal({ cols: 40, rows: 10, scrollback: 1000 });
  terminal.open(element);
  const renderer = (
    terminal as unknown as {
      _core: { _renderService: { _renderer: { value: { handleSelectionChanged: (...args: unknown[]) => void } } } };
    }
  )._core._renderService._renderer.value;
  let redraws = 0;
  const redraw = renderer.handleSelectionChanged;
  renderer.handleSelectionChanged = function (this: unknown, ...args: unknown[]) {
    redraws++;
    redraw.apply(this, args);
  };
  if (skipping) expect(skipEmptySelectionRedraws(terminal)).toBe(true);
  // The first drawing of a new renderer draws the selection too; counted from after it.
  await frames(2);
  const first = redraws;
  return { terminal, redraws: () => redraws - first };
}

const lines = (count: number) => Array.from({ length: count }, (_, index) => `line ${index}\r\n`).join('');
const written = (terminal: XtermTerminal, data: string) =>
  new Promise<void>((resolve) => terminal.write(data, resolve));

describe('skipEmptySelectionRedraws', () => {
  it.each<[string, boolean, (redraws: number) => boolean]>([
    ['as xterm does it: the screen is drawn again for the selection', false, (redraws) => redraws >= 1],
    ['skipping: not without a selection', true, (redraws) => redraws === 0],
  ])('a flood of 500 lines without a selection: %s', async (_name, skipping, expected) => {
    const { terminal, redraws } = await openTerminal(skipping);
    await written(terminal, lines(500));
    await frames(2);
    expect(expected(redraws())).toBe(true);
    terminal.dispose();
  });

  it('still draws a selection, its moves while output scrolls, and its end', async () => {
    const { terminal, redraws } = await openTerminal(true);
    await written(terminal, lines(20));
    terminal.selectLines(12, 14);
    await frames(2);
    expect(redraws()).toBe(1);
    await written(terminal, lines(5));
    await frames(2);
    expect(redraws()).toBe(2);
    terminal.clearSelection();
    await frames(2);
    expect(redraws()).toBe(3);
    // Without a selection again, scrolling draws nothing more for it.
    await written(terminal, lines(50));
    await frames(2);
    expect(redraws()).toBe(3);
    terminal.dispose();
  });

  it('leaves a terminal that has no view yet as it is', () => {
    const terminal = new Terminal({ cols: 40, rows: 10 });
    expect(skipEmptySelectionRedraws(terminal)).toBe(false);
    terminal.dispose();
  });
});
