import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  RELEASE_DELAY_MS,
  RELEASE_GAP_MS,
  RELEASE_INPUT_QUIET_MS,
  releaseMemorySoon,
  resetReleaseMemory,
} from './releaseMemory';

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
  resetReleaseMemory();
});
afterEach(() => {
  resetReleaseMemory();
  delete window.__vornReleaseMemory;
  vi.useRealTimers();
});

/** Lets go at each of the times (ms from the start) and answers when the web process was asked. */
function asksFor(letGo: number[], until: number): number[] {
  const asked: number[] = [];
  window.__vornReleaseMemory = () => asked.push(Date.now());
  for (const at of letGo) {
    vi.advanceTimersByTime(at - Date.now());
    releaseMemorySoon();
  }
  vi.advanceTimersByTime(until - Date.now());
  return asked;
}

const everySecond = (from: number, to: number) =>
  Array.from({ length: (to - from) / 1000 + 1 }, (_, i) => from + i * 1000);

describe('asking the web process for memory back', () => {
  it.each([
    { case: 'one disposal: once, a few seconds later', letGo: [0], asks: [RELEASE_DELAY_MS] },
    { case: 'a run of disposals: once, after the last', letGo: [0, 1000, 2500], asks: [2500 + RELEASE_DELAY_MS] },
    {
      case: 'disposals that never pause: not put off for ever, and at most once per gap',
      letGo: everySecond(0, 70_000),
      asks: [RELEASE_GAP_MS, 2 * RELEASE_GAP_MS, 3 * RELEASE_GAP_MS],
    },
    {
      case: 'soon after an ask: waits out the gap',
      letGo: [0, 8000],
      asks: [RELEASE_DELAY_MS, RELEASE_DELAY_MS + RELEASE_GAP_MS],
    },
    {
      case: 'long after an ask: a few seconds later again',
      letGo: [0, 60_000],
      asks: [RELEASE_DELAY_MS, 60_000 + RELEASE_DELAY_MS],
    },
  ])('$case', ({ letGo, asks }) => {
    expect(asksFor(letGo, 200_000)).toEqual(asks);
  });

  it('waits while the user is at work in the page, and asks once they paused', () => {
    const asked: number[] = [];
    window.__vornReleaseMemory = () => asked.push(Date.now());
    releaseMemorySoon();
    // A click, a key, a wheel turn: each puts the ask off until the page has been left alone.
    const inputs = [
      { at: RELEASE_DELAY_MS - 1000, event: new MouseEvent('click') },
      { at: RELEASE_DELAY_MS + 1000, event: new KeyboardEvent('keydown', { key: 'a' }) },
      { at: RELEASE_DELAY_MS + 3000, event: new WheelEvent('wheel') },
    ];
    for (const { at, event } of inputs) {
      vi.advanceTimersByTime(at - Date.now());
      window.dispatchEvent(event);
    }
    const last = inputs.at(-1)!.at;
    vi.advanceTimersByTime(last + RELEASE_INPUT_QUIET_MS - 1 - Date.now());
    expect(asked).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(asked).toEqual([last + RELEASE_INPUT_QUIET_MS]);
  });

  it('asks thoroughly once for a run in which something went for good, plainly otherwise', () => {
    const asked: boolean[] = [];
    window.__vornReleaseMemory = (thorough) => asked.push(thorough === true);
    const runs = [
      { letGo: [false], thorough: false },
      { letGo: [false, true, false], thorough: true },
      // What went for good was given back by the ask before.
      { letGo: [false], thorough: false },
    ];
    for (const run of runs) {
      for (const goneForGood of run.letGo) releaseMemorySoon(goneForGood);
      vi.advanceTimersByTime(RELEASE_GAP_MS);
    }
    expect(asked).toEqual(runs.map((run) => run.thorough));
  });

  it('does nothing where nothing can be asked (a browser, no extension)', () => {
    releaseMemorySoon();
    expect(vi.getTimerCount()).toBe(0);
  });
});
