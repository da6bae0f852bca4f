import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi, beforeAll } from 'vitest';
import { memoryTransport } from '../../bridge/transport';
import { useAgentStore } from '../../stores/agentStore';
import { MAX_OUTPUT_CHUNKS } from '../../lib/agentUtils';
import { agentInfo, workspaceAgent } from '../../test/agentFixtures';
import { resetWith } from '../../test/panelFixtures';
import {
  FitAddon,
  fitSize,
  installLayoutFakes,
  resetFakes,
  Terminal,
  TestResizeObserver,
} from '../../test/fakeTerminal';
import { ConversationTerminal } from './ConversationTerminal';
import { ATTRIBUTE_RESET } from './AgentConversation';
import {
  FREEZE_AFTER_MS,
  freezeQuietScreens,
  isScreenFrozen,
  resetConversationScreens,
  savedScreen,
  serializeScreen,
  boundedSnapshot,
  FROZEN_SCREEN_CHARACTERS,
  PREPARE_QUIET_MS,
  PREPARE_WAIT_MAX_MS,
  FREEZE_GAP_MS,
} from '../../ui/conversationScreens';
import { QUIET_AFTER_ACTIVITY_MS, resetUserActivity, watchUserActivity } from '../../lib/userActivity';
import { loadTerminalModules } from '../../ui/terminalModules';
import { conversationSize, forgetConversationSize } from '../../lib/conversationSize';
import { RELEASE_DELAY_MS, RELEASE_GAP_MS, resetReleaseMemory } from '../../lib/releaseMemory';

vi.mock('@xterm/xterm', () => import('../../test/fakeTerminal'));
vi.mock('@xterm/addon-fit', () => import('../../test/fakeTerminal'));
vi.mock('@xterm/addon-serialize', () => import('../../test/fakeTerminal'));
vi.mock('@xterm/addon-unicode-graphemes', () => import('../../test/fakeTerminal'));
// xterm.js loads when the first terminal mounts; here it is loaded (as the fake) before any test.
beforeAll(() => loadTerminalModules());

beforeEach(() => {
  installLayoutFakes();
  resetFakes();
  resetWith([agentInfo({ id: 'a' }), agentInfo({ id: 'b' })]);
  for (const command of ['write_pty', 'resize_pty', 'infer_title', 'remove_agent', 'cleanup_temp_files']) {
    memoryTransport.answer(command, () => null);
  }
});
afterEach(() => {
  cleanup();
  resetConversationScreens();
});

const append = (agentId: string, ...chunks: string[]) =>
  act(() => useAgentStore.getState().appendOutputChunks(agentId, chunks));
const select = (agentId: string | null) => act(() => useAgentStore.getState().selectAgent(agentId));
const argsOf = (command: string) => memoryTransport.callsOf(command).map((call) => call.args);
/** Whether the terminal is out of the page (not shown). */
const parked = (element: Element | null | undefined) => element?.isConnected !== true;
/** The shown terminal's box. */
// The agent's terminal, not the invisible one that measures the panel under a closing bar.
const isShownTerminal = (element: Element | null | undefined) => !!element && !element.closest('[aria-hidden="true"]');
const terminalBox = () =>
  [...document.querySelectorAll('.fake-xterm')].find(isShownTerminal)?.parentElement as HTMLElement;

async function mountSelected(agentId: string): Promise<Terminal> {
  select(agentId);
  render(<ConversationTerminal />);
  const terminal = Terminal.latest();
  await waitFor(() => expect(terminalBox().style.visibility).toBe('visible'));
  return isShownTerminal(terminal.element)
    ? terminal
    : ([...Terminal.live].reverse().find((each) => isShownTerminal(each.element)) ?? terminal);
}

describe('writing output', () => {
  it('fills once with everything buffered, then writes each new chunk once, also past the 5,000-chunk cap', async () => {
    append('a', 'one ', 'two ', '\x1b[31mred');
    const terminal = await mountSelected('a');
    expect(terminal.writes).toEqual([`one two \x1b[31mred${ATTRIBUTE_RESET}`]);
    // Focused once visible: a hidden terminal cannot take the focus.
    await waitFor(() => expect(document.activeElement).toBe(terminal.input));

    append('a', 'x', 'y');
    expect(terminal.writes.slice(1)).toEqual(['x', 'y']);

    // Fill the buffer past its cap in large steps: every chunk still reaches the terminal once.
    const all = Array.from({ length: MAX_OUTPUT_CHUNKS + 40 }, (_, index) => `<${index}>`);
    append('a', ...all.slice(0, 3000));
    append('a', ...all.slice(3000, MAX_OUTPUT_CHUNKS));
    for (const chunk of all.slice(MAX_OUTPUT_CHUNKS)) append('a', chunk);
    expect(terminal.writes.slice(3)).toEqual(all);
    expect(useAgentStore.getState().conversationBuffers.a.chunks).toHaveLength(MAX_OUTPUT_CHUNKS);
    // Output of another agent never reaches this terminal.
    append('b', 'other');
    expect(terminal.text).not.toContain('other');
  });

  it('stays hidden while the panel is too small, then shows its output when it grows', async () => {
    fitSize.rows = 2;
    append('a', 'hello');
    select('a');
    render(<ConversationTerminal />);
    const terminal = Terminal.latest();
    act(() => TestResizeObserver.resizeAll());
    await waitFor(() => expect(argsOf('resize_pty').length).toBeGreaterThanOrEqual(2));
    expect(terminalBox().style.visibility).toBe('hidden');

    fitSize.rows = 30;
    act(() => TestResizeObserver.resizeAll());
    await waitFor(() => expect(terminalBox().style.visibility).toBe('visible'));
    expect(terminal.writes).toEqual([`hello${ATTRIBUTE_RESET}`]);
    expect(argsOf('resize_pty').at(-1)).toEqual({ agentId: 'a', cols: 80, rows: 30 });
  });

  it("switching agents keeps each agent's terminal, which takes its output while another is shown", async () => {
    const first = await mountSelected('a');
    expect(first.writes).toEqual([]);
    append('a', 'text of a');
    append('b', 'text of b');
    select('b');
    await waitFor(() => expect(window.__xterm_terminals?.b).toBeDefined());
    const second = Terminal.latest();
    expect(second).not.toBe(first);
    expect(first.disposed).toBe(false);
    expect(parked(first.element)).toBe(true);
    expect(window.__xterm_terminals?.a).toBeUndefined();
    expect(window.__xterm_serialize_addons?.b?.serialize()).toBe('snapshot:text of b');
    // A hidden terminal still answers its program (a cursor-position report).
    first.type('\x1b[5;1R');
    expect(argsOf('write_pty').at(-1)).toEqual({ agentId: 'a', data: '\x1b[5;1R' });
    // The session saves the hidden screen as it was left.
    expect(savedScreen('a')).toBe('snapshot:text of a');

    // More than the store keeps streams into the hidden terminal; it misses none of it.
    const streamed = Array.from({ length: MAX_OUTPUT_CHUNKS + 10 }, (_, index) => `<${index}>`);
    for (let from = 0; from < streamed.length; from += 1000) append('a', ...streamed.slice(from, from + 1000));
    select('a');
    // Shown again at once: no wait for a fill.
    expect(window.__xterm_terminals?.a).toBeDefined();
    expect(terminalBox().style.visibility).toBe('visible');
    expect(Terminal.latest()).toBe(second);
    expect(parked(first.element)).toBe(false);
    expect(first.writes).toEqual(['text of a', ...streamed]);
    expect(Terminal.live).toHaveLength(2);
    // Output that came while it was hidden is saved as output, not as the screen left before it.
    select('b');
    await waitFor(() => expect(window.__xterm_terminals?.b).toBeDefined());
    expect(savedScreen('a')).not.toBeNull();
    append('a', 'later');
    expect(savedScreen('a')).toBeNull();

    // A removed agent's terminal goes with it.
    act(() => useAgentStore.getState().onAgentRemoved('b'));
    expect(second.disposed).toBe(true);
  });

  it("builds a hidden terminal's view ahead, out of the page, so its first showing only moves it in", async () => {
    append('b', 'screen of b');
    await mountSelected('a');
    const hidden = Terminal.live.find((terminal) => terminal.text.includes('screen of b'))!;
    await waitFor(() => expect(hidden.element).not.toBeNull());
    expect(parked(hidden.element)).toBe(true);
    const built = hidden.element;
    // xterm stops drawing a view out of the page; moved in, it is told at once that it is in sight
    // again (not a frame later), so its first frame draws its screen.
    const inSight = vi.fn();
    Object.assign(hidden._core, { _renderService: { _handleIntersectionChange: inSight } });
    select('b');
    expect(inSight).toHaveBeenCalledWith({ isIntersecting: true, intersectionRatio: 1 });
    await waitFor(() => expect(window.__xterm_terminals?.b).toBeDefined());
    // Shown at once, with the view built before.
    expect(terminalBox().style.visibility).toBe('visible');
    expect(hidden.element).toBe(built);
    expect(parked(hidden.element)).toBe(false);
  });

  it('builds no view ahead while terminals take output, so no echo waits behind it; once it stops, it does', async () => {
    append('b', 'screen of b');
    await mountSelected('a');
    const hidden = Terminal.live.find((terminal) => terminal.text.includes('screen of b'))!;
    // The shown agent prints for several times the quiet wait.
    const printing = Date.now();
    let stopped = printing;
    // A machine so loaded that the page paused as long as the quiet wait would rightly build it.
    let longestPause = 0;
    for (let line = 0; stopped - printing < PREPARE_QUIET_MS * 3; line++) {
      append('a', `line ${line}\r\n`);
      longestPause = Math.max(longestPause, Date.now() - stopped);
      stopped = Date.now();
      await new Promise((resolve) => setTimeout(resolve, PREPARE_QUIET_MS / 10));
    }
    if (longestPause < PREPARE_QUIET_MS) expect(hidden.element).toBeNull();
    await waitFor(() => expect(hidden.element).not.toBeNull());
    expect(Date.now() - stopped).toBeGreaterThanOrEqual(PREPARE_QUIET_MS);
    expect(parked(hidden.element)).toBe(true);
  });

  it('builds a view ahead all the same while agents go on printing, a little later', async () => {
    append('b', 'screen of b');
    await mountSelected('a');
    const hidden = Terminal.live.find((terminal) => terminal.text.includes('screen of b'))!;
    const printing = Date.now();
    for (let line = 0; hidden.element === null && Date.now() - printing < PREPARE_WAIT_MAX_MS * 3; line++) {
      append('a', `line ${line}\r\n`);
      await new Promise((resolve) => setTimeout(resolve, PREPARE_QUIET_MS / 10));
    }
    expect(hidden.element).not.toBeNull();
    expect(Date.now() - printing).toBeGreaterThanOrEqual(PREPARE_WAIT_MAX_MS - PREPARE_QUIET_MS);
  });

  it('keeps views only beside the selected agent and for the few shown last; the others let theirs go, kept as text', async () => {
    const ids = Array.from({ length: 10 }, (_, index) => `agent${index}`);
    resetWith(ids.map((id) => agentInfo({ id })));
    for (const id of ids) append(id, `screen of ${id}`);
    await mountSelected('agent0');
    const terminals = new Map(
      ids.map((id) => [id, Terminal.live.find((each) => each.text === `screen of ${id}${ATTRIBUTE_RESET}`)!]),
    );
    const withViews = () => ids.filter((id) => terminals.get(id)!.element !== null && !terminals.get(id)!.disposed);
    // Round the ends of the list, as the arrow keys go.
    await waitFor(() => expect(withViews()).toEqual(['agent0', 'agent1', 'agent9']), { timeout: 3000 });
    await new Promise((resolve) => setTimeout(resolve, PREPARE_QUIET_MS * 2));
    expect(withViews()).toEqual(['agent0', 'agent1', 'agent9']);

    // The next agent's view is ready: only moved in.
    const next = terminals.get('agent1')!;
    const built = next.element;
    select('agent1');
    expect(window.__xterm_terminals?.agent1).toBeDefined();
    expect(next.element).toBe(built);
    expect(parked(next.element)).toBe(false);
    // Now beside it: 'agent2' is built ahead, 'agent0' (shown last) keeps its view, 'agent9' is
    // out of reach: kept as text, exactly, and its terminal disposed.
    await waitFor(() => expect(withViews()).toEqual(['agent0', 'agent1', 'agent2']), { timeout: 3000 });
    expect(isScreenFrozen('agent9')).toBe(true);
    expect(serializeScreen('agent9')).toBe(`snapshot:screen of agent9${ATTRIBUTE_RESET}`);

    // Its output builds it again from that text, followed by the output, without a view.
    append('agent9', ' and more');
    const rebuilt = Terminal.latest();
    expect(rebuilt.writes).toEqual([`snapshot:screen of agent9${ATTRIBUTE_RESET}`, ' and more']);
    await new Promise((resolve) => setTimeout(resolve, PREPARE_QUIET_MS * 2));
    expect(rebuilt.element).toBeNull();
    // A selection far from the others shows it all the same.
    select('agent9');
    await waitFor(() => expect(window.__xterm_terminals?.agent9).toBeDefined());
    expect(terminalBox().style.visibility).toBe('visible');
    expect(parked(rebuilt.element)).toBe(false);

    // The few agents shown last keep their views also far from the selection ('agent9' was built
    // again after its view went, so its first terminal is not among them).
    select('agent5');
    await waitFor(() => expect(withViews()).toEqual(['agent0', 'agent1', 'agent4', 'agent5', 'agent6']), {
      timeout: 3000,
    });
  });

  it("builds the first agent's view ahead while none is selected, so the first switch only moves it in", async () => {
    const ids = ['agent0', 'agent1', 'agent2', 'agent3'];
    resetWith(ids.map((id) => agentInfo({ id })));
    for (const id of ids) append(id, `screen of ${id}`);
    render(<ConversationTerminal />);
    const terminalOf = (id: string) => Terminal.live.find((each) => each.text === `screen of ${id}${ATTRIBUTE_RESET}`)!;
    await waitFor(() => expect(terminalOf('agent0').element).not.toBeNull(), { timeout: 3000 });
    await new Promise((resolve) => setTimeout(resolve, PREPARE_QUIET_MS * 2));
    expect(ids.filter((id) => terminalOf(id).element !== null)).toEqual(['agent0']);
    const built = terminalOf('agent0').element;
    select('agent0');
    expect(terminalBox().style.visibility).toBe('visible');
    expect(terminalOf('agent0').element).toBe(built);
  });

  it('a screen kept as text whose view went is shown from the first frame that shows it', async () => {
    const ids = Array.from({ length: 8 }, (_, index) => `agent${index}`);
    resetWith(ids.map((id) => agentInfo({ id })));
    for (const id of ids) append(id, `screen of ${id}`);
    await mountSelected('agent0');
    freezeQuietScreens(Date.now() + FREEZE_AFTER_MS);
    await waitFor(() => expect(isScreenFrozen('agent4')).toBe(true), { timeout: 3000 });
    const before = Terminal.live.length;
    // Built again now, its screen parsed before the frame: its box is visible as it is parsed, in
    // the render that shows it, not revealed by a later one (a frame or two later in the page).
    const visibilityAtFill: string[] = [];
    const write = Terminal.prototype.write;
    const spy = vi.spyOn(Terminal.prototype, 'write').mockImplementation(function (this: Terminal, data, done) {
      if (data.startsWith('screen:')) {
        const boxes = [...document.querySelectorAll<HTMLElement>('div[style*="visibility"]:not([aria-hidden])')];
        visibilityAtFill.push(...boxes.map((box) => box.style.visibility));
      }
      write.call(this, data, done);
    });
    try {
      select('agent4');
    } finally {
      spy.mockRestore();
    }
    expect(Terminal.live.length).toBe(before + 1);
    expect(Terminal.latest().writes).toEqual([`screen:screen of agent4${ATTRIBUTE_RESET}`]);
    expect(visibilityAtFill).toEqual(['visible']);
    expect(window.__xterm_terminals?.agent4).toBeDefined();
  });

  it("builds no view ahead within a second of the user's keys or clicks, so no switch waits behind it", async () => {
    watchUserActivity();
    try {
      fireEvent.keyDown(window, { key: 'x' });
      append('b', 'screen of b');
      await mountSelected('a');
      const hidden = Terminal.live.find((terminal) => terminal.text.includes('screen of b'))!;
      // The user clicks on for longer than any wait for quiet output.
      const started = Date.now();
      let lastInput = Date.now();
      while (Date.now() - started < PREPARE_WAIT_MAX_MS * 2) {
        fireEvent.click(window);
        // A machine so loaded that a pause between clicks reached a second rightly builds it.
        const pause = Date.now() - lastInput;
        lastInput = Date.now();
        if (pause < QUIET_AFTER_ACTIVITY_MS) expect(hidden.element).toBeNull();
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      await waitFor(() => expect(hidden.element).not.toBeNull(), { timeout: QUIET_AFTER_ACTIVITY_MS * 3 });
      expect(Date.now() - lastInput).toBeGreaterThanOrEqual(QUIET_AFTER_ACTIVITY_MS);
      expect(parked(hidden.element)).toBe(true);
    } finally {
      resetUserActivity();
    }
  });

  it.each<[string, (box: HTMLElement) => void]>([
    ['the wheel', (box) => fireEvent.wheel(box, { deltaY: -100 })],
    ['a key', (box) => fireEvent.keyDown(box, { key: 'PageUp', shiftKey: true })],
    ['the pointer', (box) => fireEvent.pointerDown(box)],
  ])(
    'a frozen screen selected shows its screen alone, and its whole text as soon as the user reaches for it with %s',
    async (_name, reach) => {
      append('a', 'screen of a');
      append('b', 'screen of b');
      await mountSelected('a');
      const hidden = Terminal.live.find((terminal) => terminal.text.includes('screen of b'))!;
      freezeQuietScreens(Date.now() + FREEZE_AFTER_MS);
      expect(isScreenFrozen('b')).toBe(true);
      watchUserActivity();
      try {
        fireEvent.click(window);
        select('b');
        expect(hidden.writes).toEqual([`screen:screen of b${ATTRIBUTE_RESET}`]);
        expect(terminalBox().style.visibility).toBe('visible');
        // Not while the user is at work in the page...
        await new Promise((resolve) => setTimeout(resolve, 50));
        expect(hidden.writes).toEqual([`screen:screen of b${ATTRIBUTE_RESET}`]);
        // ...unless they reach for the scrollback: then at once, in place of the screen.
        reach(terminalBox());
        expect(hidden.writes).toEqual([`snapshot:screen of b${ATTRIBUTE_RESET}`]);
        expect(hidden.resets).toBe(2);
      } finally {
        resetUserActivity();
      }
    },
  );

  it('a screen shown from its screen alone takes output after its whole text, and the session saves all of it', async () => {
    resetWith([agentInfo({ id: 'a' }), agentInfo({ id: 'b' }), agentInfo({ id: 'c' })]);
    for (const id of ['a', 'b', 'c']) append(id, `screen of ${id}`);
    await mountSelected('a');
    const terminalWith = (text: string) => Terminal.live.find((terminal) => terminal.text.includes(text))!;
    const b = terminalWith('screen of b');
    const c = terminalWith('screen of c');
    freezeQuietScreens(Date.now() + FREEZE_AFTER_MS);
    await waitFor(() => expect(['b', 'c'].filter(isScreenFrozen)).toEqual(['b', 'c']));
    const whole = (id: string) => `snapshot:screen of ${id}${ATTRIBUTE_RESET}`;
    const screenAlone = (id: string) => `screen:screen of ${id}${ATTRIBUTE_RESET}`;
    watchUserActivity();
    try {
      fireEvent.click(window);
      // Shown: the session takes its whole text (not the screen alone), and output comes after it.
      select('b');
      expect(b.writes).toEqual([screenAlone('b')]);
      expect(window.__xterm_serialize_addons?.b?.serialize()).toBe(`snapshot:${whole('b')}`);
      expect(b.writes).toEqual([whole('b')]);
      select('c');
      await waitFor(() => expect(window.__xterm_terminals?.c).toBeDefined());
      expect(c.writes).toEqual([screenAlone('c')]);
      append('c', ' and more');
      expect(c.writes).toEqual([whole('c'), ' and more']);
      // Frozen again, then shown from its screen alone and hidden again before the user left the
      // page alone: the session saves, and the freezing keeps, the text it was kept as, not one
      // taken anew from the screen alone.
      select('a');
      await waitFor(() => expect(window.__xterm_terminals?.a).toBeDefined());
      freezeQuietScreens(Date.now() + 2 * FREEZE_AFTER_MS);
      await waitFor(() => expect(isScreenFrozen('b')).toBe(true));
      const kept = serializeScreen('b');
      fireEvent.click(window);
      select('b');
      expect(b.writes).toEqual([`screen:${whole('b')}`]);
      select('a');
      await waitFor(() => expect(window.__xterm_terminals?.a).toBeDefined());
      expect(savedScreen('b')).toBe(kept);
      freezeQuietScreens(Date.now() + 3 * FREEZE_AFTER_MS);
      await waitFor(() => expect(isScreenFrozen('b')).toBe(true));
      expect(serializeScreen('b')).toBe(kept);
      // Output while hidden: its whole text first, then the output.
      fireEvent.click(window);
      select('b');
      select('a');
      append('b', ' later');
      expect(b.writes).toEqual([kept, ' later']);
      expect(savedScreen('b')).toBeNull();
    } finally {
      resetUserActivity();
    }
  });

  it('keeps of a frozen screen the whole screen and the newest scrollback that fits its bound', () => {
    // 5,000 lines of scrollback and a 40-row screen, 200 characters a line.
    const line = (index: number) => String(index).padStart(200, '.');
    const total = 5040;
    const serialized: Array<number | undefined> = [];
    const terminal = {
      rows: 40,
      serialize: (scrollback?: number) => {
        serialized.push(scrollback);
        const kept = Math.min(total, (scrollback ?? total) + 40);
        return Array.from({ length: kept }, (_, index) => line(total - kept + index)).join('\r\n');
      },
    };
    const snapshot = boundedSnapshot(terminal);
    expect(snapshot.length).toBeLessThanOrEqual(FROZEN_SCREEN_CHARACTERS);
    expect(snapshot.length).toBeGreaterThan(FROZEN_SCREEN_CHARACTERS / 2);
    expect(snapshot.endsWith(line(total - 1))).toBe(true);
    expect(serialized[0]).toBeUndefined();
    // A small screen is kept whole in one pass.
    serialized.length = 0;
    expect(boundedSnapshot({ rows: 2, serialize: () => 'small' })).toBe('small');
  });

  it('freezing a hidden screen the session already saved keeps that one text', async () => {
    append('b', 'screen of b');
    await mountSelected('b');
    select('a');
    await waitFor(() => expect(window.__xterm_terminals?.a).toBeDefined());
    const saved = savedScreen('b');
    expect(saved).toBe('snapshot:screen of b' + ATTRIBUTE_RESET);
    freezeQuietScreens(Date.now() + FREEZE_AFTER_MS);
    expect(isScreenFrozen('b')).toBe(true);
    expect(serializeScreen('b')).toBe(saved);
  });

  it('a terminal just looked at stays live for as long after it was hidden as a quiet one after its output', async () => {
    append('b', 'screen of b');
    await mountSelected('b');
    // Looked at for longer than the freezing waits after output, then hidden.
    const hiddenAt = Date.now() + 2 * FREEZE_AFTER_MS;
    const clock = vi.spyOn(Date, 'now').mockReturnValue(hiddenAt);
    try {
      select('a');
    } finally {
      clock.mockRestore();
    }
    await waitFor(() => expect(window.__xterm_terminals?.a).toBeDefined());
    freezeQuietScreens(hiddenAt + FREEZE_AFTER_MS - 1);
    expect(isScreenFrozen('b')).toBe(false);
    freezeQuietScreens(hiddenAt + FREEZE_AFTER_MS);
    expect(isScreenFrozen('b')).toBe(true);
  });

  it('a terminal left quiet and unseen is kept as text, and built from it again for output or a selection', async () => {
    append('a', 'screen of a');
    append('b', 'screen of b');
    await mountSelected('a');
    const terminalWith = (text: string) => Terminal.live.find((terminal) => terminal.text.includes(text))!;
    const shown = terminalWith('screen of a');
    const hidden = terminalWith('screen of b');
    const built = Terminal.live.length;
    freezeQuietScreens(Date.now() + FREEZE_AFTER_MS);
    // Emptied, not disposed: its view is kept for when it is built again.
    expect(hidden.resets).toBe(1);
    expect(hidden.text).toBe('');
    expect(hidden.disposed).toBe(false);
    expect(shown.resets).toBe(0);
    expect(isScreenFrozen('b')).toBe(true);
    expect(serializeScreen('b')).toBe(`snapshot:screen of b${ATTRIBUTE_RESET}`);

    append('b', ' and more');
    expect(hidden.writes).toEqual([`snapshot:screen of b${ATTRIBUTE_RESET}`, ' and more']);
    expect(isScreenFrozen('b')).toBe(false);

    freezeQuietScreens(Date.now() + FREEZE_AFTER_MS);
    expect(hidden.resets).toBe(2);
    // Visible from the first frame that shows it: as its text is parsed, its box is not hidden.
    const visibilityAtFill: string[] = [];
    const parse = hidden._core.writeSync;
    hidden._core.writeSync = (data) => {
      // The view's box, before the terminal is moved into it (the size probe's is aria-hidden).
      const boxes = [...document.querySelectorAll<HTMLElement>('div[style*="visibility"]:not([aria-hidden])')];
      visibilityAtFill.push(...boxes.map((box) => box.style.visibility));
      parse(data);
    };
    select('b');
    expect(visibilityAtFill).toEqual(['visible']);
    // Its screen parsed as it was built for the showing, so shown at once.
    expect(window.__xterm_terminals?.b).toBeDefined();
    expect(hidden.writes).toEqual([`screen:snapshot:screen of b${ATTRIBUTE_RESET} and more`]);
    expect(terminalBox().style.visibility).toBe('visible');
    expect(hidden.element?.isConnected).toBe(true);
    // Its whole text in place of that screen once the user leaves the page alone.
    await waitFor(() => expect(hidden.writes).toEqual([`snapshot:snapshot:screen of b${ATTRIBUTE_RESET} and more`]));
    expect(visibilityAtFill).toEqual(['visible', 'visible']);
    // No terminal was built for it again.
    expect(Terminal.live.length).toBe(built);
  });

  it('freezes hidden screens one at a time, and only once the user has left the page alone', async () => {
    resetWith([agentInfo({ id: 'a' }), agentInfo({ id: 'b' }), agentInfo({ id: 'c' })]);
    for (const id of ['a', 'b', 'c']) append(id, `screen of ${id}`);
    await mountSelected('a');
    watchUserActivity();
    vi.useFakeTimers();
    try {
      const frozen = () => ['a', 'b', 'c'].filter(isScreenFrozen);
      // A key a moment ago: taking a screen's text holds the page, so it waits.
      fireEvent.keyDown(window, { key: 'x' });
      freezeQuietScreens(Date.now() + FREEZE_AFTER_MS);
      vi.advanceTimersByTime(QUIET_AFTER_ACTIVITY_MS - 1);
      expect(frozen()).toEqual([]);
      vi.advanceTimersByTime(1);
      expect(frozen()).toEqual(['b']);
      // The next one a turn later, not in the same one; the shown screen never.
      vi.advanceTimersByTime(FREEZE_GAP_MS);
      expect(frozen()).toEqual(['b', 'c']);
      // Shown again, then hidden: 'a' and 'b' are due; 'b' takes output before its turn comes, so
      // it stays as it is.
      select('b');
      select('c');
      expect(frozen()).toEqual([]);
      fireEvent.keyDown(window, { key: 'y' });
      freezeQuietScreens(Date.now() + FREEZE_AFTER_MS);
      append('b', ' and more');
      vi.advanceTimersByTime(QUIET_AFTER_ACTIVITY_MS + FREEZE_GAP_MS);
      expect(frozen()).toEqual(['a']);
    } finally {
      vi.useRealTimers();
      resetUserActivity();
    }
  });

  it('asks the web process for the memory back once a terminal is frozen or its agent removed, a few seconds later', async () => {
    resetWith([agentInfo({ id: 'a' }), agentInfo({ id: 'b' }), agentInfo({ id: 'c' })]);
    for (const id of ['a', 'b', 'c']) append(id, `screen of ${id}`);
    await mountSelected('a');
    const release = vi.fn();
    window.__vornReleaseMemory = release;
    vi.useFakeTimers();
    try {
      const disposed = () => Terminal.live.filter((terminal) => terminal.disposed).length;
      const cases = [
        // A removed agent's terminal is gone for good: the ask is thorough.
        { letGo: () => act(() => useAgentStore.getState().onAgentRemoved('b')), disposed: 1, thorough: true },
        // A frozen terminal is emptied, not disposed: its cells are garbage all the same.
        { letGo: () => freezeQuietScreens(Date.now() + FREEZE_AFTER_MS), disposed: 1, thorough: false },
      ];
      for (const [index, step] of cases.entries()) {
        vi.advanceTimersByTime(RELEASE_GAP_MS);
        step.letGo();
        expect(disposed()).toBe(step.disposed);
        vi.advanceTimersByTime(RELEASE_DELAY_MS - 1);
        expect(release).toHaveBeenCalledTimes(index);
        vi.advanceTimersByTime(1);
        expect(release).toHaveBeenCalledTimes(index + 1);
        expect(release).toHaveBeenLastCalledWith(step.thorough);
      }
    } finally {
      vi.useRealTimers();
      resetReleaseMemory();
      delete window.__vornReleaseMemory;
    }
  });
});

describe('resizing', () => {
  it('narrows only once the program has redrawn at the new width; widens at once', async () => {
    fitSize.rows = 30;
    const terminal = await mountSelected('a');
    await waitFor(() => expect(argsOf('resize_pty').at(-1)).toEqual({ agentId: 'a', cols: 80, rows: 30 }));
    fitSize.cols = 50;
    act(() => TestResizeObserver.resizeAll());
    // The program is told at once; the terminal keeps its width meanwhile.
    await waitFor(() => expect(argsOf('resize_pty').at(-1)).toEqual({ agentId: 'a', cols: 50, rows: 30 }));
    expect(terminal.cols).toBe(80);
    append('a', 'the redraw at 50 columns');
    expect(terminal.cols).toBe(80);
    await waitFor(() => expect(terminal.cols).toBe(50));
    expect(terminal.writes.at(-1)).toBe('the redraw at 50 columns');

    // Without a redraw it narrows all the same, a little later.
    fitSize.cols = 40;
    act(() => TestResizeObserver.resizeAll());
    await waitFor(() => expect(terminal.cols).toBe(40), { timeout: 2000 });

    fitSize.cols = 120;
    act(() => TestResizeObserver.resizeAll());
    await waitFor(() => expect(terminal.cols).toBe(120));
    expect(argsOf('resize_pty').at(-1)).toEqual({ agentId: 'a', cols: 120, rows: 30 });

    // Shown again after the panel narrowed meanwhile: the program is told the new size alone,
    // never its old one again, and the terminal narrows after its redraw.
    select('b');
    fitSize.cols = 60;
    const told = argsOf('resize_pty').length;
    const toldSince = () =>
      argsOf('resize_pty')
        .slice(told)
        .filter((args) => args.agentId === 'a')
        .map((args) => args.cols);
    select('a');
    await waitFor(() => expect(toldSince()).toEqual([60]));
    expect(terminal.cols).toBe(120);
    append('a', 'the redraw at 60 columns');
    await waitFor(() => expect(terminal.cols).toBe(60));
    expect(toldSince()).toEqual([60, 60]);
  });
});

describe('typing', () => {
  it('sends keystrokes, records the submitted task and asks for a title once per non-empty line', async () => {
    const terminal = await mountSelected('a');
    for (const data of ['f', 'i', 'x', '\r', '\r']) terminal.type(data);
    expect(argsOf('write_pty').map((args) => args.data)).toEqual(['f', 'i', 'x', '\r', '\r']);
    expect(argsOf('infer_title')).toEqual([{ agentId: 'a', message: 'fix' }]);
    expect(useAgentStore.getState().agentTasks.a).toBe('');
  });

  it('asks no title once one exists', async () => {
    act(() => useAgentStore.getState().setAgentTitle('a', 'Named'));
    const terminal = await mountSelected('a');
    terminal.type('go\r');
    expect(argsOf('infer_title')).toEqual([]);
  });

  it('reports a dead agent once per terminal', async () => {
    memoryTransport.answer('write_pty', () => Promise.reject('Agent a not found'));
    const terminal = await mountSelected('a');
    terminal.type('x');
    terminal.type('y');
    await waitFor(() =>
      expect(useAgentStore.getState().statusMessage).toBe('Agent is not responding — it may have exited'),
    );
    act(() => useAgentStore.getState().setStatusMessage(null));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(useAgentStore.getState().statusMessage).toBeNull();
  });

  it.each<[string, KeyboardEventInit, boolean, string[]]>([
    ['Shift+Enter sends one line feed and nothing else', { key: 'Enter', shiftKey: true }, false, ['\n']],
    ["Ctrl+V is left to the browser's paste", { key: 'v', ctrlKey: true }, false, []],
    ['Ctrl+Shift+V stays with the terminal', { key: 'V', ctrlKey: true, shiftKey: true }, true, []],
    ['Enter stays with the terminal', { key: 'Enter' }, true, []],
  ])('%s', async (_name, init, handledByTerminal, sent) => {
    const terminal = await mountSelected('a');
    const results = ['keydown', 'keypress', 'keyup'].map((type) => terminal.key({ ...init, type }));
    expect(results).toEqual([handledByTerminal, handledByTerminal, handledByTerminal]);
    expect(argsOf('write_pty').map((args) => args.data)).toEqual(sent);
  });
});

function pasteEvent(items: Array<{ type: string; file: Blob | null }>): Event {
  const event = new Event('paste', { bubbles: true, cancelable: true });
  const list = items.map((item) => ({ kind: 'file', type: item.type, getAsFile: () => item.file }));
  Object.defineProperty(event, 'clipboardData', { value: { items: Object.assign(list, { length: list.length }) } });
  return event;
}

describe('pasting images and dropping files', () => {
  it.each<[string, number, string | null, boolean]>([
    ['11 MiB is refused with its size', 11 * 1024 * 1024, 'Image too large (11MB, max 10MB)', false],
    ['2 MiB is saved and its quoted path typed, without Enter', 2 * 1024 * 1024, null, true],
  ])(
    '%s',
    async (_name, size, message, saved) => {
      memoryTransport.answer('save_clipboard_image', () => "/tmp/vorn-it's.png");
      const terminal = await mountSelected('a');
      const event = pasteEvent([{ type: 'image/png', file: new Blob([new Uint8Array(size)], { type: 'image/png' }) }]);
      terminal.element!.dispatchEvent(event);
      expect(event.defaultPrevented).toBe(true);
      if (saved) {
        await waitFor(() => expect(argsOf('write_pty')).toEqual([{ agentId: 'a', data: `'/tmp/vorn-it'\\''s.png'` }]));
        expect((argsOf('save_clipboard_image')[0].data as number[]).length).toBe(size);
        expect(useAgentStore.getState().agentTempFiles.a).toEqual(["/tmp/vorn-it's.png"]);
      } else {
        await waitFor(() => expect(useAgentStore.getState().statusMessage).toBe(message));
        expect(memoryTransport.callsOf('save_clipboard_image')).toHaveLength(0);
      }
    },
    // Reading and sending megabytes of image through jsdom is slow on a loaded machine.
    60_000,
  );

  it('leaves text pastes to the terminal', async () => {
    const terminal = await mountSelected('a');
    const event = pasteEvent([{ type: 'text/plain', file: null }]);
    terminal.element!.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
  });

  it('types the quoted paths the desktop layer reports for a drop on the panel, separated by one blank', async () => {
    await mountSelected('a');
    act(() => memoryTransport.emit('file-drop', { paths: ["/home/me/it's.txt", '/tmp/b c'], x: 0, y: 0 }));
    await waitFor(() =>
      expect(argsOf('write_pty')).toEqual([{ agentId: 'a', data: `'/home/me/it'\\''s.txt' '/tmp/b c'` }]),
    );
    // A drop outside the panel is some other panel's.
    act(() => memoryTransport.emit('file-drop', { paths: ['/x'], x: 5000, y: 5000 }));
    expect(argsOf('write_pty')).toHaveLength(1);
  });

  it('shows the drop overlay while files are dragged over, and uses paths a host attached to files', async () => {
    await mountSelected('a');
    const panel = terminalBox().parentElement as HTMLElement;
    const file = Object.assign(new File(['x'], 'a.txt'), { path: '/srv/a.txt' });
    const dataTransfer = { types: ['Files'], files: [file, new File(['y'], 'no-path.txt')] };
    fireEvent.dragOver(panel, { dataTransfer });
    expect(screen.getByText('Drop file to insert path')).toBeTruthy();
    fireEvent.drop(panel, { dataTransfer });
    expect(screen.queryByText('Drop file to insert path')).toBeNull();
    await waitFor(() => expect(argsOf('write_pty')).toEqual([{ agentId: 'a', data: `'/srv/a.txt'` }]));
  });
});

describe('closing bar and empty state', () => {
  it.each<[string, Parameters<typeof agentInfo>[0]['state'], string | null]>([
    ['a running agent has no bar', { type: 'Init' }, null],
    ['an ended agent reads "Agent finished"', { type: 'Idle' }, 'Agent finished'],
    ['a crashed agent names the error', { type: 'Error', message: 'exit code 3' }, 'Agent crashed: exit code 3'],
  ])('%s', async (_name, state, text) => {
    act(() => useAgentStore.getState().updateAgent(agentInfo({ id: 'a', state })));
    await mountSelected('a');
    const bar = screen.queryByRole('status');
    expect(bar?.textContent?.replace('Close', '') ?? null).toBe(text);
  });

  it('"Close" goes through the kill confirmations', async () => {
    resetWith([workspaceAgent('w', { state: { type: 'Idle' } })]);
    for (const command of ['write_pty', 'resize_pty', 'remove_agent']) memoryTransport.answer(command, () => null);
    memoryTransport.answer('get_diff', () => ({
      agent_id: 'w',
      worktree_path: '',
      changes: [],
      total_insertions: 0,
      total_deletions: 0,
    }));
    memoryTransport.answer('get_branch_diff', () => ({
      agent_id: 'w',
      worktree_path: '',
      changes: [],
      total_insertions: 0,
      total_deletions: 0,
    }));
    await mountSelected('w');
    fireEvent.click(screen.getByText('Close'));
    await waitFor(() => expect(argsOf('remove_agent')).toEqual([{ agentId: 'w' }]));
    expect(memoryTransport.callsOf('get_diff')).toHaveLength(1);
  });

  it.each<[string, boolean, string]>([
    ['no agents at all', false, 'Your vorn is empty — spawn an agent to get started'],
    ['agents but none selected', true, 'Select an agent from the sidebar, or spawn a new one'],
  ])('empty state with %s', (_name, withAgents, line) => {
    resetWith(withAgents ? [agentInfo({ id: 'a' })] : []);
    render(<ConversationTerminal />);
    expect(screen.getByText(line)).toBeTruthy();
    // Only the invisible terminal that measures the size the next agent starts at.
    expect(Terminal.live).toHaveLength(1);
    expect(document.querySelector('.fake-xterm')?.closest('[aria-hidden="true"]')).not.toBeNull();
  });
});

describe('the size a program starts at', () => {
  beforeEach(forgetConversationSize);

  it("is the conversation terminal's as last fitted, measured even while no agent is shown", async () => {
    fitSize.cols = 132;
    fitSize.rows = 41;
    render(<ConversationTerminal />);
    expect(conversationSize()).toEqual({ cols: 132, rows: 41 });
    fitSize.cols = 97;
    act(() => TestResizeObserver.resizeAll());
    await waitFor(() => expect(conversationSize()).toEqual({ cols: 97, rows: 41 }));
    // A panel not laid out yet says nothing.
    fitSize.rows = 2;
    act(() => TestResizeObserver.resizeAll());
    await new Promise((resolve) => setTimeout(resolve, 5));
    expect(conversationSize()).toEqual({ cols: 97, rows: 41 });
    cleanup();

    fitSize.rows = 30;
    await mountSelected('a');
    expect(conversationSize()).toEqual({ cols: 97, rows: 30 });
  });

  it("is the whole panel's while the selected agent has ended and its closing bar takes a row", async () => {
    // A terminal under the closing bar fits a row shorter than one over the whole panel.
    const fit = vi.spyOn(FitAddon.prototype, 'fit').mockImplementation(function (this: FitAddon) {
      const terminal = (this as unknown as { m_terminal: Terminal | null }).m_terminal;
      if (!terminal) return;
      const underBar = screen.queryByRole('status') !== null && !terminal.element?.closest('[aria-hidden="true"]');
      terminal.cols = 110;
      terminal.rows = underBar ? 29 : 30;
    });
    try {
      await mountSelected('a');
      expect(conversationSize()).toEqual({ cols: 110, rows: 30 });
      act(() => useAgentStore.getState().updateAgent(agentInfo({ id: 'a', state: { type: 'Idle' } })));
      await waitFor(() => expect(screen.queryByRole('status')).not.toBeNull());
      act(() => TestResizeObserver.resizeAll());
      await waitFor(() => expect(argsOf('resize_pty').at(-1)).toEqual({ agentId: 'a', cols: 110, rows: 29 }));
      expect(conversationSize()).toEqual({ cols: 110, rows: 30 });
    } finally {
      fit.mockRestore();
    }
  });
});

describe('focus on request', () => {
  it("View › Conversation and its shortcut bring the keyboard into the selected agent's terminal", async () => {
    const terminal = await mountSelected('a');
    await waitFor(() => expect(document.activeElement).toBe(terminal.input));
    const before = terminal.focused;
    act(() => window.dispatchEvent(new CustomEvent('vorn:focus-panel', { detail: { type: 'diff' } })));
    await new Promise((resolve) => requestAnimationFrame(resolve));
    expect(terminal.focused).toBe(before);
    act(() => window.dispatchEvent(new CustomEvent('vorn:focus-panel', { detail: { type: 'chat' } })));
    await waitFor(() => expect(terminal.focused).toBe(before + 1));
  });
});
