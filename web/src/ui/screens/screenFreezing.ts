// Freezing: a terminal that is not shown and has had no output for a minute is kept as
// escape-sequence text instead (its screen and as much of its scrollback as fits in
// `FROZEN_SCREEN_CHARACTERS`, serialize add-on) and the terminal is emptied: its cells go, its view
// stays while a switch may soon go to it (screenReach.ts), else it goes too. Terminals are frozen
// one at a time, only while the user leaves the page alone (userActivity.ts), as taking the text
// holds the page for tens of milliseconds.
//
// Memory: a terminal holds its screen and up to 5,000 lines of scrollback in cells (about 12
// bytes per column and line).
import { releaseMemorySoon } from '../../lib/releaseMemory';
import { msUntilQuiet } from '../../lib/userActivity';
import type { TerminalInstance } from '../terminalInstance';
import { forgetCompletion } from './screenCompleting';
import { readyAgents } from './screenReach';
import { boundedSnapshot, type Screen } from './screenRecord';

/** A terminal not shown, nor taking output, for this long is frozen into text. */
export const FREEZE_AFTER_MS = 60_000;
/**
 * The pause between freezing two terminals: each one takes its text (tens of milliseconds), so
 * they are frozen one at a time, while the user leaves the page alone, and the page takes its
 * turns between them.
 */
export const FREEZE_GAP_MS = 50;

// Screens to freeze, in order, each with its count of uses when it was found due; the one being
// frozen, and the wait for the next.
const toFreeze = new Map<Screen, number>();
let freezing: Screen | null = null;
let cancelFreezeWait: (() => void) | null = null;

/**
 * Keeps its screen as text once everything written is parsed, unless it was shown or written to
 * meanwhile; then goes on with the next screen to freeze.
 */
function freeze(screen: Screen, uses: number): void {
  const terminal = screen.terminal;
  const unused = () => screen.shown === 0 && screen.uses === uses;
  if (!terminal || !unused()) {
    if (!terminal && unused()) letViewGo(screen);
    freezeDone();
    return;
  }
  terminal.write('', () => {
    if (screen.terminal === terminal && unused()) {
      keepAsText(screen, terminal);
      letViewGo(screen);
    }
    if (freezing === screen) freezeDone();
  });
}

/** Disposes the emptied terminal of a screen kept as text, unless a switch may soon go to it. */
function letViewGo(screen: Screen): void {
  if (!screen.dormant || readyAgents().has(screen.agentId)) return;
  // Only its view and its (empty) cells go, which a plain collection takes back: the page's
  // compiled code stays, so the next switch does not wait for it to compile again.
  screen.dormant.dispose(false);
  screen.dormant = null;
}

/**
 * Keeps the screen as text and empties its terminal; a terminal whose program set state that the
 * text cannot set again (terminalModes.ts) stays live.
 */
export function keepAsText(screen: Screen, terminal: TerminalInstance): void {
  // Built from its screen alone and unchanged since, it is that text again as it was.
  const pending = screen.scrollbackPending;
  const state = pending ? '' : terminal.stateBeyondText();
  if (state === null) return;
  screen.frozen = pending ?? {
    snapshot: (screen.saved ?? boundedSnapshot(terminal)) + state,
    screen: terminal.serialize(0) + state,
    cols: terminal.cols,
    rows: terminal.rows,
  };
  screen.scrollbackPending = null;
  forgetCompletion(screen);
  screen.saved = null;
  screen.terminal = null;
  screen.stopShowing?.();
  screen.stopShowing = null;
  screen.stopData?.();
  screen.stopData = null;
  // Its cells go; its view stays, so that building it again costs only the parse of its text.
  terminal.reset();
  screen.dormant = terminal;
  // A screen alone is little memory; whole cells are much.
  if (!pending) releaseMemorySoon();
}

/** Freezes the next screen due, once the user leaves the page alone. */
export function freezeNext(): void {
  if (freezing || cancelFreezeWait) return;
  const wait = msUntilQuiet();
  if (wait > 0) {
    freezeAfter(wait);
    return;
  }
  const next = toFreeze.entries().next().value;
  if (!next) return;
  const [screen, uses] = next;
  toFreeze.delete(screen);
  freezing = screen;
  freeze(screen, uses);
}

function freezeAfter(ms: number): void {
  const timer = setTimeout(() => {
    cancelFreezeWait = null;
    freezeNext();
  }, ms);
  cancelFreezeWait = () => clearTimeout(timer);
}

function freezeDone(): void {
  freezing = null;
  if (toFreeze.size > 0) freezeAfter(FREEZE_GAP_MS);
}

/** Queues the screen to be frozen (or to let its view go), unless it is used before its turn. */
export function queueFreeze(screen: Screen): void {
  toFreeze.set(screen, screen.uses);
}

/** The screen is closed: it is frozen no more, and the next one due takes its turn. */
export function forgetFreeze(screen: Screen): void {
  toFreeze.delete(screen);
  if (freezing === screen) freezeDone();
}

export function resetFreezing(): void {
  toFreeze.clear();
  freezing = null;
  cancelFreezeWait?.();
  cancelFreezeWait = null;
}
