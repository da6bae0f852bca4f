// Asks the web process for the memory the page no longer uses. JavaScriptCore collects its heap
// when the page allocates, so garbage left behind by disposed terminals (megabytes each) can stay
// for good in a page that has gone idle. The desktop program's web process extension offers
// `__vornReleaseMemory(thorough)`, which schedules a full collection there, and when thorough also
// drops the compiled code of the page's scripts and WebKit's caches, which keep some of what is
// gone for good alive (the page's code is compiled again as it next runs, so only for terminals
// disposed, not for those merely emptied). The page asks a few seconds after it let go of
// terminals, at most once in `RELEASE_GAP_MS`, and only once the user has left the page alone for
// `RELEASE_INPUT_QUIET_MS`, so that an idle page stays idle and nothing the user does waits for a
// collection. Without the extension (in a browser, in tests) asking does nothing.

import { msUntilQuiet, resetUserActivity, watchUserActivity } from './userActivity';

declare global {
  interface Window {
    __vornReleaseMemory?: (thorough?: boolean) => void;
  }
}

/** How long after the last thing let go the page asks, so that a run of disposals asks once. */
export const RELEASE_DELAY_MS = 5_000;
/** The least time between two asks; also the longest an ask waits behind a run of disposals. */
export const RELEASE_GAP_MS = 30_000;

/**
 * An ask waits until the user has left the page alone this long: the collection holds the page's
 * main thread for a moment (a few hundred milliseconds with a large heap), which must not fall
 * into a switch of agents or the user's typing.
 */
export const RELEASE_INPUT_QUIET_MS = 3_000;
let timer: ReturnType<typeof setTimeout> | null = null;
// When the first thing let go since the last ask was let go, and when the page last asked.
let firstLetGo: number | null = null;
let lastAsked = Number.NEGATIVE_INFINITY;
// Whether something let go since the last ask is gone for good.
let thoroughPending = false;

function ask(): void {
  const busy = msUntilQuiet(RELEASE_INPUT_QUIET_MS);
  if (busy > 0) {
    timer = setTimeout(ask, busy);
    return;
  }
  timer = null;
  firstLetGo = null;
  lastAsked = Date.now();
  const thorough = thoroughPending;
  thoroughPending = false;
  const release = typeof window === 'undefined' ? undefined : window.__vornReleaseMemory;
  if (typeof release === 'function') release(thorough);
}

/**
 * Notes that the page let go of much memory: the web process is asked to take it back soon.
 * `goneForGood` (a terminal disposed, not merely emptied) makes that ask thorough.
 */
export function releaseMemorySoon(goneForGood = false): void {
  if (typeof window === 'undefined' || typeof window.__vornReleaseMemory !== 'function') return;
  watchUserActivity();
  thoroughPending ||= goneForGood;
  const now = Date.now();
  firstLetGo ??= now;
  const due = Math.max(Math.min(now + RELEASE_DELAY_MS, firstLetGo + RELEASE_GAP_MS), lastAsked + RELEASE_GAP_MS);
  if (timer !== null) clearTimeout(timer);
  timer = setTimeout(ask, Math.max(0, due - now));
}

/** Forgets pending and past asks (tests). */
export function resetReleaseMemory(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  firstLetGo = null;
  lastAsked = Number.NEGATIVE_INFINITY;
  resetUserActivity();
  thoroughPending = false;
}
