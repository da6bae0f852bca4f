// Every agent's conversation terminal, kept for as long as the agent exists, whether it is shown
// or not: each one takes its agent's output as it arrives, so selecting an agent shows its screen
// at once and exactly as the program drew it (the alternate screen of a full-screen program
// included), however much it printed meanwhile. The view that shows the selected agent borrows its
// terminal and gives it back when another agent is selected.
//
// This module keeps the screens in step with the agents and their output and lends them to the
// views. Three schedulers work on them in the page's quiet moments, each in a module of its own:
// views are built ahead for the terminals a switch may go to next (screens/screenViews.ts, with
// screens/screenReach.ts), terminals left unseen are frozen into text (screens/screenFreezing.ts),
// and a selected screen built from its screen alone gets the rest of its text
// (screens/screenCompleting.ts). The terminals share one style sheet (terminalStyles.ts). The
// session's save of a screen that is not shown is its frozen text (taken when the save asks for
// it, while no output came since the screen was last shown), so it is kept once and never taken on
// a switch.
import { backendApi } from '../bridge/backendApi';
import { ignoreFailure } from '../lib/failures';
import { showOutputIn } from '../bridge/outputFlow';
import { useAgentStore } from '../stores/agentStore';
import { followConversation } from '../stores/followOutput';
import type { NewChunks } from '../stores/outputBuffer';
import type { TerminalInstance } from './terminalInstance';
import { loadTerminalModules, type TerminalModules } from './terminalModules';
import { completeScreen, completeWhenQuiet, forgetCompletion, resetCompleting } from './screens/screenCompleting';
import { FREEZE_AFTER_MS, forgetFreeze, keepAsText, queueFreeze, resetFreezing } from './screens/screenFreezing';
import {
  ATTRIBUTE_RESET,
  boundedSnapshot,
  forgetScreenModules,
  newTerminal,
  screenModules,
  screens,
  takeScreenModules,
  terminalsFillAtOnce,
  type Screen,
} from './screens/screenRecord';
import { forgetPrepare, noteScreenActivity, prepareView, resetPreparing, reviewViews } from './screens/screenViews';

export { ATTRIBUTE_RESET, FROZEN_SCREEN_CHARACTERS, boundedSnapshot } from './screens/screenRecord';
export { FREEZE_AFTER_MS, FREEZE_GAP_MS } from './screens/screenFreezing';
export { PREPARE_QUIET_MS, PREPARE_WAIT_MAX_MS } from './screens/screenViews';

/** How often terminals are looked at for freezing. */
const SWEEP_INTERVAL_MS = 15_000;

let stopWatching: (() => void) | null = null;
let sweepTimer: ReturnType<typeof setInterval> | null = null;

/** The screen's terminal, built (from its frozen text, if any) when it has none. */
function liveTerminal(screen: Screen, from: TerminalModules): TerminalInstance {
  if (screen.terminal) return screen.terminal;
  const frozen = screen.frozen;
  const terminal = screen.dormant ?? newTerminal(from, frozen);
  screen.dormant = null;
  if (frozen) {
    terminal.resize(frozen.cols, frozen.rows);
    if (screen.shown > 0 && terminal.fillsAtOnce) {
      // Selected, its screen is parsed at once (the switch waits for it); its scrollback later.
      screen.parsedAtOnce = terminal.fill(frozen.screen);
      screen.scrollbackPending = frozen;
      completeWhenQuiet(screen);
    } else if (screen.shown > 0) {
      screen.parsedAtOnce = terminal.fill(frozen.snapshot);
    } else {
      terminal.write(frozen.snapshot);
    }
  }
  screen.frozen = null;
  screen.terminal = terminal;
  // A terminal that is not shown answers its program's questions (cursor position, device
  // attributes) all the same; while shown, its view sends what it produces.
  screen.stopData = terminal.onData((data) => {
    if (screen.shown === 0) ignoreFailure(backendApi.writePty(screen.agentId, data));
  });
  // From now on the agent's output is acknowledged once this terminal has parsed it.
  screen.stopShowing = showOutputIn(screen.agentId, terminal);
  if (screen.shown === 0) prepareView(screen);
  return terminal;
}

function writeOutput(screen: Screen, update: NewChunks): void {
  screen.lastOutput = Date.now();
  screen.uses += 1;
  noteScreenActivity(screen.lastOutput);
  screen.parsedAtOnce = false;
  screen.saved = null;
  screen.leftUnchanged = false;
  const modules = screenModules();
  if (!modules) return;
  if (screen.scrollbackPending) {
    // Its output follows its whole text. Shown, that is parsed now; hidden, it is kept as that
    // text again and written below as a frozen screen's is, in turns.
    if (update.restarted) screen.scrollbackPending = null;
    else if (screen.shown > 0) completeScreen(screen);
    else if (screen.terminal) keepAsText(screen, screen.terminal);
  }
  const terminal = liveTerminal(screen, modules);
  if (update.restarted) terminal.reset();
  if (!screen.filled || update.restarted) {
    // The first fill is one write.
    screen.filled = true;
    if (update.chunks.length > 0) terminal.write(update.chunks.join('') + ATTRIBUTE_RESET);
    return;
  }
  for (const chunk of update.chunks) terminal.write(chunk);
}

function openScreen(agentId: string): Screen {
  const screen: Screen = {
    agentId,
    terminal: null,
    frozen: null,
    dormant: null,
    parsedAtOnce: false,
    scrollbackPending: null,
    filled: false,
    shown: 0,
    lastOutput: Date.now(),
    lastShown: 0,
    uses: 0,
    leftUnchanged: false,
    saved: null,
    stopShowing: null,
    stopData: null,
    stopFollowing: () => undefined,
  };
  screens.set(agentId, screen);
  screen.stopFollowing = followConversation(agentId, (update) => writeOutput(screen, update));
  // What was buffered is written (at once, as one write); what comes later is written as it comes.
  screen.filled = true;
  return screen;
}

function closeScreen(screen: Screen): void {
  screens.delete(screen.agentId);
  forgetPrepare(screen);
  forgetCompletion(screen);
  screen.scrollbackPending = null;
  forgetFreeze(screen);
  screen.stopFollowing();
  screen.stopShowing?.();
  screen.stopData?.();
  screen.terminal?.dispose();
  screen.terminal = null;
  screen.dormant?.dispose();
  screen.dormant = null;
  screen.frozen = null;
}

function sweep(now: number = Date.now()): void {
  for (const screen of screens.values()) {
    const unusedSince = Math.max(screen.lastOutput, screen.lastShown);
    if (screen.terminal && screen.shown === 0 && now - unusedSince >= FREEZE_AFTER_MS) {
      queueFreeze(screen);
    }
  }
  reviewViews();
}

/** Opens a screen for every listed agent and closes those of agents that are gone. */
function followAgents(): void {
  const listed = new Set(useAgentStore.getState().agents.map((agent) => agent.id));
  for (const screen of [...screens.values()]) {
    if (!listed.has(screen.agentId)) closeScreen(screen);
  }
  if (!screenModules()) return;
  for (const agentId of listed) {
    if (!screens.has(agentId)) openScreen(agentId);
  }
}

/**
 * Starts keeping a terminal for every agent (once; later calls do nothing): from now on each
 * agent's output is written into its terminal as it arrives.
 */
export function startConversationScreens(): void {
  if (stopWatching) return;
  stopWatching = useAgentStore.subscribe((state, previous) => {
    if (state.agents !== previous.agents) followAgents();
    if (
      state.agents !== previous.agents ||
      state.selectedAgentId !== previous.selectedAgentId ||
      state.workspaceOrder !== previous.workspaceOrder
    ) {
      reviewViews();
    }
  });
  sweepTimer = setInterval(sweep, SWEEP_INTERVAL_MS);
  ignoreFailure(
    loadTerminalModules().then((loaded) => {
      takeScreenModules(loaded);
      if (stopWatching) followAgents();
    }),
  );
  followAgents();
}

/** The agent's terminal, to be shown by a view; give it back with `returnScreen`. */
export function borrowScreen(agentId: string, from: TerminalModules): TerminalInstance {
  takeScreenModules(from);
  const screen = screens.get(agentId) ?? openScreen(agentId);
  screen.shown += 1;
  noteScreenActivity(Date.now());
  // Shown, it may change without output (a resize); the session takes it from the view meanwhile.
  screen.saved = null;
  screen.leftUnchanged = false;
  const terminal = liveTerminal(screen, from);
  if (screen.scrollbackPending) completeWhenQuiet(screen);
  return terminal;
}

/**
 * The user reaches for the agent's scrollback (the wheel, a key, the pointer in its view): a
 * screen built from its screen alone gets the rest of its text now.
 */
export function completeScrollback(agentId: string): void {
  const screen = screens.get(agentId);
  if (screen?.scrollbackPending && screen.shown > 0) completeScreen(screen);
}

/**
 * Whether the agent's terminal can be shown at once: it is live, so it has taken its output as it
 * came, or it is kept as text that is parsed at once as it is borrowed, in its kept view or in one
 * built then (a terminal still to be built from the buffer is not).
 */
export function isScreenShownAtOnce(agentId: string): boolean {
  const screen = screens.get(agentId);
  if (!screen) return false;
  if (screen.terminal !== null) return true;
  return screen.frozen !== null && (screen.dormant?.fillsAtOnce ?? terminalsFillAtOnce());
}

/**
 * Whether the agent's terminal, built again from its text as it was borrowed, has parsed all of it
 * already (and taken no output since): it can be shown at once.
 */
export function isScreenParsed(agentId: string): boolean {
  return screens.get(agentId)?.parsedAtOnce === true;
}

/** When the agent's terminal last took output (milliseconds since the epoch); 0 for none. */
export function lastScreenOutput(agentId: string): number {
  return screens.get(agentId)?.lastOutput ?? 0;
}

/** The view no longer shows the agent's terminal. */
export function returnScreen(agentId: string): void {
  const screen = screens.get(agentId);
  if (!screen || screen.shown === 0) return;
  screen.shown -= 1;
  if (screen.shown === 0) {
    screen.leftUnchanged = true;
    screen.lastShown = Date.now();
    screen.uses += 1;
    reviewViews();
  }
}

/**
 * What the session saves of a screen that is not shown: its text when it is frozen, or when it
 * has had no output since it was last shown; null otherwise (its output is saved instead).
 */
export function savedScreen(agentId: string): string | null {
  const screen = screens.get(agentId);
  if (!screen || screen.shown > 0) return null;
  if (screen.frozen) return screen.frozen.snapshot;
  if (screen.scrollbackPending) return screen.scrollbackPending.snapshot;
  if (!screen.terminal || !screen.leftUnchanged) return null;
  screen.saved ??= boundedSnapshot(screen.terminal);
  return screen.saved;
}

/**
 * The agent's screen and scrollback as escape-sequence text (at most `FROZEN_SCREEN_CHARACTERS`);
 * null when it has none.
 */
export function serializeScreen(agentId: string): string | null {
  const screen = screens.get(agentId);
  if (!screen) return null;
  if (screen.frozen) return screen.frozen.snapshot;
  if (screen.scrollbackPending) return screen.scrollbackPending.snapshot;
  return screen.terminal ? boundedSnapshot(screen.terminal) : null;
}

/** Whether the agent's terminal is frozen into text (tests and measurements). */
export function isScreenFrozen(agentId: string): boolean {
  return screens.get(agentId)?.frozen != null;
}

/** Freezes every terminal that has been quiet and unseen long enough, as the timer does. */
export function freezeQuietScreens(now?: number): void {
  sweep(now);
}

/** Closes every screen and stops following the agents (tests). */
export function resetConversationScreens(): void {
  stopWatching?.();
  stopWatching = null;
  if (sweepTimer !== null) clearInterval(sweepTimer);
  sweepTimer = null;
  for (const screen of [...screens.values()]) closeScreen(screen);
  resetPreparing();
  resetCompleting();
  resetFreezing();
  forgetScreenModules();
}
