// What is kept of each agent's conversation terminal (one `Screen` per agent, in `screens`), the
// terminal modules they are built with, and the text a screen is kept as when it is frozen.
import { conversationSize } from '../../lib/conversationSize';
import { createTerminal, type TerminalInstance } from '../terminalInstance';
import type { TerminalModules } from '../terminalModules';

/** Resets character attributes after replayed output, so no colour stays on for what follows. */
export const ATTRIBUTE_RESET = '\x1b[0m';
/**
 * The most characters (UTF-16 code units, 2 bytes each) of a screen kept as text: the whole screen,
 * and of the scrollback the newest lines that fit.
 */
export const FROZEN_SCREEN_CHARACTERS = 512 * 1024;

export interface FrozenScreen {
  /** The screen and the scrollback that fits (`boundedSnapshot`). */
  snapshot: string;
  /** The screen alone, as text of its own: what a selection parses before it draws. */
  screen: string;
  cols: number;
  rows: number;
}

export interface Screen {
  readonly agentId: string;
  /** The live terminal; null before the first output and while frozen. */
  terminal: TerminalInstance | null;
  frozen: FrozenScreen | null;
  /**
   * While frozen, the terminal it had, emptied: its view (xterm's `open`, which takes tens of
   * milliseconds, and its style sheets) is kept for when the screen is built again. Only for a
   * screen a switch may soon go to (`readyAgents`); null for the others.
   */
  dormant: TerminalInstance | null;
  /** Built again from its text for a showing, and parsed before it (no output since). */
  parsedAtOnce: boolean;
  /**
   * Built again for a showing from its screen alone: the whole text it was kept as, to be parsed
   * into it (in place of that screen) before anything else is. Null otherwise.
   */
  scrollbackPending: FrozenScreen | null;
  /** The buffer's chunks as they stood when the screen opened are written (as one write). */
  filled: boolean;
  /** How many views show it now; a shown terminal is never frozen. */
  shown: number;
  lastOutput: number;
  /** When a view last stopped showing it (0 for never): a user who flips back to it finds it live. */
  lastShown: number;
  /** Counts its output and its hidings, so that a freeze due before either is called off. */
  uses: number;
  /** Whether it has been shown and taken out of view again, with no output since. */
  leftUnchanged: boolean;
  /** Its text as the session's save took it, while it was hidden and had no output since. */
  saved: string | null;
  /** Ends the declaration that this terminal shows the agent's output (acknowledged once parsed). */
  stopShowing: (() => void) | null;
  /** Ends the terminal's answers to its program while not shown. */
  stopData: (() => void) | null;
  stopFollowing: () => void;
}

/** Every kept screen, by agent id. */
export const screens = new Map<string, Screen>();
let modules: TerminalModules | null = null;
// Whether this build of xterm parses a fill at once, as the terminals made so far answered; null
// before the first.
let fillsAtOnce: boolean | null = null;

/** The terminal modules, once loaded or handed over by a view; null before. */
export function screenModules(): TerminalModules | null {
  return modules;
}

/** Takes the modules when none are known yet. */
export function takeScreenModules(from: TerminalModules): void {
  modules ??= from;
}

export function forgetScreenModules(): void {
  modules = null;
  fillsAtOnce = null;
}

/**
 * Whether a terminal built now would parse a fill at once (the build of xterm offers it), as the
 * terminals made so far answered: a screen kept as text without a view is built in one when selected.
 */
export function terminalsFillAtOnce(): boolean {
  return fillsAtOnce === true;
}

/** A conversation terminal, at the given size or else at the conversation's. */
export function newTerminal(from: TerminalModules, size: { cols: number; rows: number } | null): TerminalInstance {
  const at = size ?? conversationSize();
  const terminal = createTerminal(from, { serializable: true, sharedStyles: true, cols: at?.cols, rows: at?.rows });
  fillsAtOnce = terminal.fillsAtOnce;
  return terminal;
}

/**
 * The terminal's screen and scrollback as text of at most `FROZEN_SCREEN_CHARACTERS` (the screen
 * itself is always whole): the scrollback is shortened to the lines that fit, judged by the length
 * of the lines of the longer text.
 */
export function boundedSnapshot(terminal: Pick<TerminalInstance, 'serialize' | 'rows'>): string {
  let snapshot = terminal.serialize();
  for (let tries = 0; snapshot.length > FROZEN_SCREEN_CHARACTERS && tries < 4; tries++) {
    const lines = snapshot.split('\n').length;
    const scrollback = Math.floor((lines * FROZEN_SCREEN_CHARACTERS * 0.9) / snapshot.length) - terminal.rows;
    snapshot = terminal.serialize(Math.max(0, scrollback));
    if (scrollback <= 0) break;
  }
  return snapshot;
}
