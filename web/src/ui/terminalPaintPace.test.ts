import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FLOOD_CHARACTERS, FLOOD_FRAME_MS, FLOOD_WINDOW_MS, paceFloodPaints } from './terminalPaintPace';

// xterm's frame-paced drawing as far as the pacing reaches into it: each call of `refresh` would
// draw the rows at the next frame; here it is recorded, and `drawn` plays the frame.
function fakeTerminal() {
  const refreshes: Array<[number | undefined, number | undefined]> = [];
  const renderListeners = new Set<() => void>();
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
  };
  const refresh = (start: number, end: number) =>
    terminal._core._renderService._renderDebouncer.refresh(start, end, 30);
  const drawn = () => {
    for (const listener of renderListeners) listener();
  };
  return { terminal, refreshes, refresh, drawn };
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

  it('drops what it held back when the terminal goes, and leaves a build of xterm without it alone', () => {
    const { terminal, refreshes, refresh, drawn } = fakeTerminal();
    const pace = paceFloodPaints(terminal, () => Date.now())!;
    pace.wrote(FLOOD_CHARACTERS);
    drawn();
    refresh(0, 3);
    pace.dispose();
    vi.advanceTimersByTime(FLOOD_FRAME_MS * 2);
    expect(refreshes).toEqual([]);
    expect(paceFloodPaints({ onRender: () => ({ dispose: () => undefined }) })).toBeNull();
  });
});
