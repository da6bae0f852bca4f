import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FLOOD_CHARACTERS, FLOOD_FRAME_MS, FLOOD_WINDOW_MS, TYPED_MS, paceFloodPaints } from './terminalPaintPace';

// xterm's frame-paced drawing as far as the pacing reaches into it: each call of `refresh` would
// draw the rows at the next frame; here it is recorded, and `drawn` plays the frame.
function fakeTerminal() {
  const refreshes: Array<[number | undefined, number | undefined]> = [];
  const renderListeners = new Set<() => void>();
  const dataListeners = new Set<() => void>();
  const terminal = {
    _core: {
      _renderService: {
        _renderDebouncer: {
          refresh: (start: number | undefined, end: number | undefined, _rows: number) =>
            void refreshes.push([start, end]),
        },
      },
    },
    onRender: (listener: () => void) => {
      renderListeners.add(listener);
      return { dispose: () => renderListeners.delete(listener) };
    },
    onData: (listener: () => void) => {
      dataListeners.add(listener);
      return { dispose: () => dataListeners.delete(listener) };
    },
  };
  const refresh = (start: number, end: number) =>
    terminal._core._renderService._renderDebouncer.refresh(start, end, 30);
  const drawn = () => {
    for (const listener of renderListeners) listener();
  };
  const typed = () => {
    for (const listener of dataListeners) listener();
  };
  return { terminal, refreshes, refresh, drawn, typed };
}

/** A terminal that floods and has just drawn its rows. */
function floodingTerminal() {
  const fake = fakeTerminal();
  const pace = paceFloodPaints(fake.terminal, () => Date.now())!;
  pace.wrote(FLOOD_CHARACTERS);
  fake.refresh(0, 29);
  fake.drawn();
  fake.refreshes.length = 0;
  return { ...fake, pace };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('drawing a flooding terminal less often', () => {
  it('draws at every frame while the output is ordinary', () => {
    const { terminal, refreshes, refresh, drawn } = fakeTerminal();
    const pace = paceFloodPaints(terminal, () => Date.now())!;
    for (let frame = 0; frame < 5; frame++) {
      pace.wrote(100);
      refresh(frame, frame);
      drawn();
      vi.advanceTimersByTime(16);
    }
    expect(refreshes).toEqual([0, 1, 2, 3, 4].map((row) => [row, row]));
  });

  it('while it floods, draws at most once per flood frame, the rows held back merged, and ends drawn', () => {
    const { terminal, refreshes, refresh, drawn } = fakeTerminal();
    const pace = paceFloodPaints(terminal, () => Date.now())!;
    pace.wrote(FLOOD_CHARACTERS);
    refresh(0, 29);
    drawn();
    // Frames of output within the flood frame are held back, their rows merged.
    const frames = Math.floor((FLOOD_FRAME_MS - 1) / 16);
    for (let frame = 0; frame < frames; frame++) {
      vi.advanceTimersByTime(16);
      pace.wrote(FLOOD_CHARACTERS);
      refresh(10 + frame, 12 + frame);
    }
    expect(refreshes).toEqual([[0, 29]]);
    vi.advanceTimersByTime(FLOOD_FRAME_MS - frames * 16);
    expect(refreshes).toEqual([
      [0, 29],
      [10, 11 + frames],
    ]);
    drawn();
    // Once the output has stopped, changes draw at the next frame again; nothing held back is lost.
    vi.advanceTimersByTime(10);
    refresh(5, 5);
    vi.advanceTimersByTime(2 * FLOOD_WINDOW_MS);
    refresh(7, 7);
    expect(refreshes.slice(2)).toEqual([
      [5, 5],
      [7, 7],
    ]);
  });

  // A drawing costs the page 12-16 ms; at ten a second the page has time for other agents' echoes.
  it.each<[number, boolean]>([
    [16, false],
    [50, false],
    [99, false],
    [100, true],
  ])('while it floods, a change %i ms after a drawing is drawn at once: %s', (elapsed, drawnAtOnce) => {
    const { refreshes, refresh, pace } = floodingTerminal();
    vi.advanceTimersByTime(elapsed);
    pace.wrote(FLOOD_CHARACTERS);
    refresh(3, 4);
    expect(refreshes.length > 0).toBe(drawnAtOnce);
  });

  it('draws what follows a key typed into the flooding terminal at the next frame, for a while', () => {
    const { refreshes, refresh, drawn, typed, pace } = floodingTerminal();
    vi.advanceTimersByTime(16);
    typed();
    // The echo comes in the flood's output a few milliseconds later.
    vi.advanceTimersByTime(5);
    pace.wrote(FLOOD_CHARACTERS);
    refresh(28, 29);
    expect(refreshes).toEqual([[28, 29]]);
    drawn();
    vi.advanceTimersByTime(16);
    refresh(29, 29);
    expect(refreshes).toEqual([
      [28, 29],
      [29, 29],
    ]);
    drawn();
    // Long after the key the flood is paced again.
    vi.advanceTimersByTime(TYPED_MS);
    pace.wrote(FLOOD_CHARACTERS);
    drawn();
    vi.advanceTimersByTime(16);
    pace.wrote(FLOOD_CHARACTERS);
    refresh(0, 29);
    expect(refreshes).toHaveLength(2);
  });

  it('drops what it held back when the terminal goes, and leaves a build of xterm without it alone', () => {
    const { terminal, refreshes, refresh, drawn } = fakeTerminal();
    const pace = paceFloodPaints(terminal, () => Date.now())!;
    pace.wrote(FLOOD_CHARACTERS);
    drawn();
    refresh(0, 3);
    pace.dispose();
    vi.advanceTimersByTime(FLOOD_FRAME_MS * 2);
    expect(refreshes).toEqual([]);
    const event = () => ({ dispose: () => undefined });
    expect(paceFloodPaints({ onRender: event, onData: event })).toBeNull();
  });
});
