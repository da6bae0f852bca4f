// When the user last did something in the page (a key, a click, the wheel, a switch of agents).
// Work the page does of its own accord (the session's autosave, keeping hidden terminals as text,
// giving memory back) holds the page's main thread for tens of milliseconds at a time; it waits
// until the user has left the page alone for a moment, so that no keystroke or switch of agents
// waits behind it. Such work is deferred, never dropped.

/** How long the user leaves the page alone before the page's own work runs. */
export const QUIET_AFTER_ACTIVITY_MS = 1_000;

/** The events that tell the user is at work in the page. */
const INPUT_EVENTS = ['pointerdown', 'keydown', 'click', 'wheel'] as const;

let lastActivity = Number.NEGATIVE_INFINITY;
let watching = false;

/** Notes that the user did something now (for what reaches the page other than by an input event). */
export function noteUserActivity(): void {
  lastActivity = Date.now();
}

/** Starts watching the user's input (once; later calls do nothing). */
export function watchUserActivity(): void {
  if (watching || typeof window === 'undefined') return;
  watching = true;
  for (const type of INPUT_EVENTS) {
    window.addEventListener(type, noteUserActivity, { capture: true, passive: true });
  }
}

/** Milliseconds until the user will have left the page alone for `quietMs` (0: already). */
export function msUntilQuiet(quietMs: number = QUIET_AFTER_ACTIVITY_MS): number {
  watchUserActivity();
  return Math.max(0, lastActivity + quietMs - Date.now());
}

/** Forgets the user's last activity (tests). */
export function resetUserActivity(): void {
  lastActivity = Number.NEGATIVE_INFINITY;
}
