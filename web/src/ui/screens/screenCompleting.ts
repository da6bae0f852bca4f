// A selected screen kept as text is built again from its screen alone, so the switch waits only
// for that; the whole text (about 10 ms for 200,000 characters on an idle machine, several times
// that on a busy one) is parsed in its place once the user leaves the page alone, or reaches for
// the scrollback (wheel, key, pointer), or output comes.
import { msUntilQuiet } from '../../lib/userActivity';
import type { Screen } from './screenRecord';

// Shown screens built from their screen alone, whose whole text waits for the user to leave the
// page alone; and the timer of that wait.
const toComplete = new Set<Screen>();
let completeTimer: ReturnType<typeof setTimeout> | null = null;

/**
 * Parses the whole text of a screen built from its screen alone, in place of that screen, at the
 * terminal's present size (it may have been fitted meanwhile).
 */
export function completeScreen(screen: Screen): void {
  const frozen = screen.scrollbackPending;
  const terminal = screen.terminal;
  screen.scrollbackPending = null;
  toComplete.delete(screen);
  if (!frozen || !terminal) return;
  const { cols, rows } = terminal;
  terminal.reset();
  terminal.resize(frozen.cols, frozen.rows);
  terminal.fill(frozen.snapshot);
  terminal.resize(cols, rows);
}

/** Completes the shown screens built from their screen alone once the user leaves the page alone. */
export function completeWhenQuiet(screen: Screen): void {
  toComplete.add(screen);
  if (completeTimer !== null) return;
  const look = () => {
    completeTimer = null;
    const wait = msUntilQuiet();
    if (wait > 0) {
      completeTimer = setTimeout(look, wait);
      return;
    }
    // A screen hidden again stays as it is (a selection brings it back here).
    for (const each of [...toComplete]) {
      if (each.shown > 0) completeScreen(each);
      else toComplete.delete(each);
    }
  };
  completeTimer = setTimeout(look, Math.max(msUntilQuiet(), 0));
}

/** The screen's whole text is no longer to be parsed later (it was kept as text again, or closed). */
export function forgetCompletion(screen: Screen): void {
  toComplete.delete(screen);
}

export function resetCompleting(): void {
  toComplete.clear();
  if (completeTimer !== null) clearTimeout(completeTimer);
  completeTimer = null;
}
