// One clock for every view that shows a running time (the agent rows' elapsed times): one timer
// however many views tick, and none while no view does, so idle agents cost no redraws.
import { useSyncExternalStore } from 'react';

export const CLOCK_MS = 1000;

const listeners = new Set<() => void>();
let timer: ReturnType<typeof setInterval> | undefined;
let now = Date.now();

function tick(): void {
  now = Date.now();
  for (const listener of [...listeners]) listener();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  if (timer === undefined) {
    now = Date.now();
    timer = setInterval(tick, CLOCK_MS);
  }
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0 && timer !== undefined) {
      clearInterval(timer);
      timer = undefined;
    }
  };
}

const subscribeToNothing = () => () => {};
// While no timer runs the time is read afresh, but kept for a tick's length: a view must read the
// same time twice in a row.
const readClock = () => {
  if (timer === undefined && Math.abs(Date.now() - now) >= CLOCK_MS) now = Date.now();
  return now;
};
const readNothing = () => 0;

/** The time, redrawn every second while `running`; while not, the time of each render. */
export function useSharedClock(running: boolean): number {
  const shared = useSyncExternalStore(running ? subscribe : subscribeToNothing, running ? readClock : readNothing);
  return running ? shared : Date.now();
}

/** Whether the shared clock's timer runs; for tests. */
export function sharedClockRunning(): boolean {
  return timer !== undefined;
}
