// Every agent's conversation terminal, kept for as long as the agent exists, whether it is shown
// or not: each one takes its agent's output as it arrives, so selecting an agent shows its screen
// at once and exactly as the program drew it (the alternate screen of a full-screen program
// included), however much it printed meanwhile. The view that shows the selected agent borrows its
// terminal and gives it back when another agent is selected.
//
// Memory: a terminal holds its screen and up to 5,000 lines of scrollback in cells (about 12
// bytes per column and line). A terminal that is not shown and has had no output for a minute is
// frozen: its screen and as much of its scrollback as fits in `FROZEN_SCREEN_CHARACTERS` are kept
// as escape-sequence text (serialize add-on) and the terminal is emptied (its cells go, its view
// stays while a switch may soon go to it, see below). Terminals are frozen one at a time, only while the user leaves the page alone
// (userActivity.ts), as taking the text holds the page for tens of milliseconds. Its next output
// parses that text into it first. Its selection parses at once, before the switch draws, only its
// screen (kept as text of its own): the whole text (about 10 ms for 200,000 characters on an idle
// machine, several times that on a busy one) waits until the user leaves the page alone, or
// reaches for the scrollback (wheel, key, pointer), or output comes.
//
// Speed: the first showing of a terminal builds its view (xterm's `open`). A terminal that is not
// shown has it built ahead, one terminal at a time while the page has nothing else to do, out of
// sight in a place of its own (terminalOpening.ts) that it leaves again at once; selecting its
// agent then only moves it into the panel. That waits until no terminal has taken output for a
// moment (`PREPARE_QUIET_MS`), so that no echo waits behind it, or, while agents go on printing,
// a little longer at most; and never within a second of the user's keys or clicks, so that no
// switch of agents waits behind it. A view costs over a megabyte, so only the terminals a switch
// is likely to go to next keep one while hidden (`readyAgents`): the agents beside the selected
// one in the list, which the arrow keys reach, and the few shown last (`RECENT_VIEWS`). Any other hidden terminal
// lets its view go, in the freezing's turns: it is kept as text at once (not after a minute), and
// built again from it, view and all, at its selection or its next output (then without a view
// until it is shown or comes within reach). The terminals share one style sheet
// (terminalStyles.ts). The session's save of a screen that is not shown is that same text (taken
// when the save asks for it, while no output came since the screen was last shown), so it is kept
// once and never taken on a switch.
import { backendApi } from '../bridge/backendApi';
import { ignoreFailure } from '../bridge/invoke';
import { showOutputIn } from '../bridge/outputFlow';
import { conversationSize } from '../lib/conversationSize';
import { orderAgents } from '../stores/agentOrder';
import { useAgentStore } from '../stores/agentStore';
import { followConversation } from '../stores/followOutput';
import type { NewChunks } from '../stores/outputBuffer';
import { releaseMemorySoon } from '../lib/releaseMemory';
import { msUntilQuiet } from '../lib/userActivity';
import { createTerminal, type TerminalInstance } from './terminalInstance';
import { loadTerminalModules, type TerminalModules } from './terminalModules';
import { openingPlace } from './terminalOpening';

/** Resets character attributes after replayed output, so no colour stays on for what follows. */
export const ATTRIBUTE_RESET = '\x1b[0m';
/** A terminal not shown, nor taking output, for this long is frozen into text. */
export const FREEZE_AFTER_MS = 60_000;
/**
 * The most characters (UTF-16 code units, 2 bytes each) of a screen kept as text: the whole screen,
 * and of the scrollback the newest lines that fit.
 */
export const FROZEN_SCREEN_CHARACTERS = 512 * 1024;
/** How many of the agents shown last keep their terminals' views while hidden. */
export const RECENT_VIEWS = 4;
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
/** How often terminals are looked at for freezing. */
const SWEEP_INTERVAL_MS = 15_000;
/**
 * The pause between freezing two terminals: each one takes its text (tens of milliseconds), so
 * they are frozen one at a time, while the user leaves the page alone, and the page takes its
 * turns between them.
 */
export const FREEZE_GAP_MS = 50;

interface FrozenScreen {
  /** The screen and the scrollback that fits (`boundedSnapshot`). */
  snapshot: string;
  /** The screen alone, as text of its own: what a selection parses before it draws. */
  screen: string;
  cols: number;
  rows: number;
}

interface Screen {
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

const screens = new Map<string, Screen>();
let modules: TerminalModules | null = null;
let stopWatching: (() => void) | null = null;
let sweepTimer: ReturnType<typeof setInterval> | null = null;
// Screens whose terminal's view is to be built ahead, in order, and the timer of the next one.
const toPrepare = new Set<Screen>();
let prepareTimer: ReturnType<typeof setTimeout> | null = null;
// When a terminal last took output or was selected, and since when the next view to build has
// waited for a quiet moment (milliseconds since the epoch).
let lastActivity = 0;
let waitingSince: number | null = null;
// Screens to freeze, in order, each with its count of uses when it was found due; the one being
// frozen, and the wait for the next.
const toFreeze = new Map<Screen, number>();
let freezing: Screen | null = null;
let cancelFreezeWait: (() => void) | null = null;
// Shown screens built from their screen alone, whose whole text waits for the user to leave the
// page alone; and the timer of that wait.
const toComplete = new Set<Screen>();
let completeTimer: ReturnType<typeof setTimeout> | null = null;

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
 * The agents whose terminals keep their views while hidden: those beside each shown or selected
 * agent in the list (round the ends, as the arrow keys go) and the few shown last, which a user
 * flipping between a handful of agents goes back to.
 */
export function readyAgents(): Set<string> {
  const { agents, workspaceOrder, selectedAgentId } = useAgentStore.getState();
  const ordered = orderAgents(agents, workspaceOrder).map((agent) => agent.id);
  const centres = new Set(selectedAgentId === null ? [] : [selectedAgentId]);
  const hidden: Screen[] = [];
  for (const screen of screens.values()) {
    if (screen.shown > 0) centres.add(screen.agentId);
    else if (screen.lastShown > 0) hidden.push(screen);
  }
  const recent = hidden.sort((a, b) => b.lastShown - a.lastShown).slice(0, RECENT_VIEWS);
  const ready = new Set<string>(recent.map((screen) => screen.agentId));
  for (const centre of centres) {
    const index = ordered.indexOf(centre);
    if (index < 0) continue;
    ready.add(centre);
    ready.add(ordered[(index + 1) % ordered.length]);
    ready.add(ordered[(index - 1 + ordered.length) % ordered.length]);
  }
  return ready;
}

/**
 * Brings the views in step with the agents within reach: those without one are built ahead, and
 * the others' are let go (both in their turns).
 */
function reviewViews(): void {
  const ready = readyAgents();
  for (const screen of screens.values()) {
    if (screen.shown > 0) continue;
    if (ready.has(screen.agentId)) {
      if (wantsView(screen)) prepareView(screen);
    } else if (holdsView(screen)) {
      toFreeze.set(screen, screen.uses);
    }
  }
  freezeNext();
}

/** Builds the view of the screen's terminal ahead of its first showing (later, one at a time). */
function prepareView(screen: Screen): void {
  toPrepare.add(screen);
  prepareTimer ??= setTimeout(prepareNext, PREPARE_GAP_MS);
}

/** A conversation terminal, at the given size or else at the conversation's. */
function newTerminal(from: TerminalModules, size: { cols: number; rows: number } | null): TerminalInstance {
  const at = size ?? conversationSize();
  return createTerminal(from, { serializable: true, sharedStyles: true, cols: at?.cols, rows: at?.rows });
}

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
  lastActivity = screen.lastOutput;
  screen.parsedAtOnce = false;
  screen.saved = null;
  screen.leftUnchanged = false;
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
  toPrepare.delete(screen);
  toFreeze.delete(screen);
  toComplete.delete(screen);
  screen.scrollbackPending = null;
  if (freezing === screen) freezeDone();
  screen.stopFollowing();
  screen.stopShowing?.();
  screen.stopData?.();
  screen.terminal?.dispose();
  screen.terminal = null;
  screen.dormant?.dispose();
  screen.dormant = null;
  screen.frozen = null;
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
function keepAsText(screen: Screen, terminal: TerminalInstance): void {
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
  toComplete.delete(screen);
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

/**
 * Parses the whole text of a screen built from its screen alone, in place of that screen, at the
 * terminal's present size (it may have been fitted meanwhile).
 */
function completeScreen(screen: Screen): void {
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
function completeWhenQuiet(screen: Screen): void {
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

/** Freezes the next screen due, once the user leaves the page alone. */
function freezeNext(): void {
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

function sweep(now: number = Date.now()): void {
  for (const screen of screens.values()) {
    const unusedSince = Math.max(screen.lastOutput, screen.lastShown);
    if (screen.terminal && screen.shown === 0 && now - unusedSince >= FREEZE_AFTER_MS) {
      toFreeze.set(screen, screen.uses);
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
  if (!modules) return;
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
      modules ??= loaded;
      if (stopWatching) followAgents();
    }),
  );
  followAgents();
}

/** The agent's terminal, to be shown by a view; give it back with `returnScreen`. */
export function borrowScreen(agentId: string, from: TerminalModules): TerminalInstance {
  modules ??= from;
  const screen = screens.get(agentId) ?? openScreen(agentId);
  screen.shown += 1;
  lastActivity = Date.now();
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
 * came, or it is kept as text in a view that parses it at once as it is borrowed (a terminal still
 * to be built from the buffer is not).
 */
export function isScreenShownAtOnce(agentId: string): boolean {
  const screen = screens.get(agentId);
  if (!screen) return false;
  return screen.terminal !== null || (screen.frozen !== null && screen.dormant?.fillsAtOnce === true);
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
  if (prepareTimer !== null) clearTimeout(prepareTimer);
  prepareTimer = null;
  toFreeze.clear();
  toComplete.clear();
  if (completeTimer !== null) clearTimeout(completeTimer);
  completeTimer = null;
  freezing = null;
  cancelFreezeWait?.();
  cancelFreezeWait = null;
  lastActivity = 0;
  waitingSince = null;
  modules = null;
}
