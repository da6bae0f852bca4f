import { beforeAll, describe, expect, it } from 'vitest';
import type { loadTerminalModules } from './terminalModules';
import { loadRealXterm } from '../test/realXterm';
import { syncScrollBarPerFrame } from './terminalScrollSync';

// The real xterm, opened in the test's document: it asks for media queries and a canvas, which the
// test document has not (the renderer measures nothing here, which changes nothing below).
type XtermModule = Awaited<ReturnType<typeof loadTerminalModules>>;
type XtermTerminal = InstanceType<XtermModule['Terminal']>;
let Terminal: XtermModule['Terminal'];
beforeAll(async () => {
  ({ Terminal } = await loadRealXterm());
});

interface Opened {
  terminal: XtermTerminal;
  /** How often xterm brought its scroll bar in step (with or without a position). */
  syncs: () => number;
}

function openTerminal(perFrame: boolean): Opened {
  const element = document.createElement('div');
  document.body.appendChild(element);
  const terminal = new Terminal({ cols: 40, rows: 10, scrollback: 1000 });
  terminal.open(element);
  const viewport = (terminal as unknown as { _core: { _viewport: { _sync: (...position: unknown[]) => void } } })._core
    ._viewport;
  let syncs = 0;
  const sync = viewport._sync;
  viewport._sync = function (this: unknown, ...position: unknown[]) {
    syncs++;
    sync.apply(this, position);
  };
  if (perFrame) expect(syncScrollBarPerFrame(terminal)).toBe(true);
  return { terminal, syncs: () => syncs };
}

const lines = (count: number, from = 0) =>
  Array.from({ length: count }, (_, index) => `line ${from + index}\r\n`).join('');
const written = (terminal: XtermTerminal, data: string) =>
  new Promise<void>((resolve) => terminal.write(data, resolve));
const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));

describe('syncScrollBarPerFrame', () => {
  it.each<[string, boolean, (syncs: number) => boolean]>([
    ['as xterm does it: once per scrolled line', false, (syncs) => syncs >= 400],
    ['per frame: not while the output is parsed', true, (syncs) => syncs === 0],
  ])('a flood of 500 lines brings the scroll bar in step %s', async (_name, perFrame, expected) => {
    const { terminal, syncs } = openTerminal(perFrame);
    await written(terminal, lines(500));
    expect(expected(syncs())).toBe(true);
    terminal.dispose();
  });

  it('brings the scroll bar in step at the next frame, once, with the terminal at its last line', async () => {
    const { terminal, syncs } = openTerminal(true);
    await written(terminal, lines(500));
    await nextFrame();
    await nextFrame();
    expect(syncs()).toBe(1);
    expect(terminal.buffer.active.viewportY).toBe(terminal.buffer.active.baseY);
    expect(terminal.buffer.active.baseY).toBeGreaterThan(400);
    terminal.dispose();
  });

  it('leaves a terminal that has no view yet as it is', () => {
    const terminal = new Terminal({ cols: 40, rows: 10 });
    expect(syncScrollBarPerFrame(terminal)).toBe(false);
    terminal.dispose();
  });
});
