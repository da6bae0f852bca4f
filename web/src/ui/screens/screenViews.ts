// Views built ahead: the first showing of a terminal builds its view (xterm's `open`). A terminal
// that is not shown has it built ahead, one terminal at a time while the page has nothing else to
// do, out of sight in a place of its own (terminalOpening.ts) that it leaves again at once;
// selecting its agent then only moves it into the panel. That waits until no terminal has taken
// output for a moment (`PREPARE_QUIET_MS`), so that no echo waits behind it, or, while agents go
// on printing, a little longer at most; and never within a second of the user's keys or clicks,
// so that no switch of agents waits behind it. Only the terminals within reach of a switch
// (screenReach.ts) keep a view while hidden; the others let theirs go in the freezing's turns.
import { msUntilQuiet } from '../../lib/userActivity';
import type { TerminalInstance } from '../terminalInstance';
import { openingPlace } from '../terminalOpening';
import { freezeNext, queueFreeze } from './screenFreezing';
import { readyAgents } from './screenReach';
import { newTerminal, screenModules, screens, type Screen } from './screenRecord';

/** The pause between two terminals whose view is built ahead, so the page takes its turns. */
const PREPARE_GAP_MS = 50;
/**
 * Views are built ahead once no terminal has taken output, and no agent was selected, for this
 * long: building one holds the page for a turn (10-30 ms), and an agent's echo or a switch that
 * came meanwhile would wait for it.
 */
export const PREPARE_QUIET_MS = 300;
/** While agents go on printing, a view waits at most this long to be built ahead. */
export const PREPARE_WAIT_MAX_MS = 1500;

// Screens whose terminal's view is to be built ahead, in order, and the timer of the next one.
const toPrepare = new Set<Screen>();
let prepareTimer: ReturnType<typeof setTimeout> | null = null;
// When a terminal last took output or was selected, and since when the next view to build has
// waited for a quiet moment (milliseconds since the epoch).
let lastActivity = 0;
let waitingSince: number | null = null;

/** Builds the terminal's view where it is laid out (so its cells are measured) but not seen, then takes it out again. */
function openOutOfSight(terminal: TerminalInstance): void {
  if (terminal.opened || typeof document === 'undefined') return;
  try {
    terminal.attach(openingPlace());
  } finally {
    terminal.detach();
  }
}

function prepareNext(): void {
  prepareTimer = null;
  const now = Date.now();
  const quietFor = now - lastActivity;
  waitingSince ??= now;
  if (quietFor < PREPARE_QUIET_MS && now - waitingSince < PREPARE_WAIT_MAX_MS) {
    prepareTimer = setTimeout(
      prepareNext,
      Math.min(PREPARE_QUIET_MS - quietFor, PREPARE_WAIT_MAX_MS - (now - waitingSince)),
    );
    return;
  }
  // The user's next switch or key must not wait behind it: only once they leave the page alone.
  const userBusy = msUntilQuiet();
  if (userBusy > 0) {
    prepareTimer = setTimeout(prepareNext, userBusy);
    return;
  }
  waitingSince = null;
  const ready = readyAgents();
  for (const screen of toPrepare) {
    toPrepare.delete(screen);
    if (screen.shown > 0 || !ready.has(screen.agentId) || !buildView(screen)) continue;
    if (toPrepare.size > 0) prepareTimer = setTimeout(prepareNext, PREPARE_GAP_MS);
    return;
  }
}

/**
 * Builds the view of a hidden screen's terminal, live or kept as text (then the emptied terminal it
 * is built again in); answers whether there was one to build.
 */
function buildView(screen: Screen): boolean {
  if (screen.terminal) {
    if (screen.terminal.opened) return false;
    openOutOfSight(screen.terminal);
    return true;
  }
  const modules = screenModules();
  if (!screen.frozen || screen.dormant || !modules) return false;
  screen.dormant = newTerminal(modules, screen.frozen);
  openOutOfSight(screen.dormant);
  return true;
}

/** Whether the screen lacks a view that a selection would find ready. */
function wantsView(screen: Screen): boolean {
  return screen.terminal ? !screen.terminal.opened : screen.frozen !== null && screen.dormant === null;
}

/** Whether a hidden screen holds a view it may let go. */
function holdsView(screen: Screen): boolean {
  return screen.terminal ? screen.terminal.opened : screen.dormant !== null;
}

/**
 * Brings the views in step with the agents within reach: those without one are built ahead, and
 * the others' are let go (both in their turns).
 */
export function reviewViews(): void {
  const ready = readyAgents();
  for (const screen of screens.values()) {
    if (screen.shown > 0) continue;
    if (ready.has(screen.agentId)) {
      if (wantsView(screen)) prepareView(screen);
    } else if (holdsView(screen)) {
      queueFreeze(screen);
    }
  }
  freezeNext();
}

/** Builds the view of the screen's terminal ahead of its first showing (later, one at a time). */
export function prepareView(screen: Screen): void {
  toPrepare.add(screen);
  prepareTimer ??= setTimeout(prepareNext, PREPARE_GAP_MS);
}

/** A terminal took output or was selected: views wait for a quiet moment from now. */
export function noteScreenActivity(time: number): void {
  lastActivity = time;
}

/** The screen is closed: no view is built for it. */
export function forgetPrepare(screen: Screen): void {
  toPrepare.delete(screen);
}

export function resetPreparing(): void {
  if (prepareTimer !== null) clearTimeout(prepareTimer);
  prepareTimer = null;
  lastActivity = 0;
  waitingSince = null;
}
