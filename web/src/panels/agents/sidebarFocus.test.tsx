import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi, beforeAll } from 'vitest';
import { memoryTransport } from '../../bridge/transport';
import { useAgentStore } from '../../stores/agentStore';
import { agentInfo } from '../../test/agentFixtures';
import { resetWith } from '../../test/panelFixtures';
import { installLayoutFakes, resetFakes, Terminal } from '../../test/fakeTerminal';
import { ConversationTerminal } from '../conversation/ConversationTerminal';
import { AgentsPanel } from './AgentsPanel';
import { loadTerminalModules } from '../../ui/terminalModules';
import { quickSpawnFree } from '../../stores/agentActions';
import { keepFocusInPanels } from '../../ui/focusHome';
import { deferred } from '../../test/scmTestSupport';
import type { AgentInfo } from '../../types/agent';
import { NewAgentMenuButton } from '../../ui/NewAgentMenuButton';

vi.mock('@xterm/xterm', () => import('../../test/fakeTerminal'));
vi.mock('@xterm/addon-fit', () => import('../../test/fakeTerminal'));
vi.mock('@xterm/addon-serialize', () => import('../../test/fakeTerminal'));
vi.mock('@xterm/addon-unicode-graphemes', () => import('../../test/fakeTerminal'));
// xterm.js loads when the first terminal mounts; here it is loaded (as the fake) before any test.
beforeAll(() => loadTerminalModules());

beforeEach(() => {
  installLayoutFakes();
  resetFakes();
  resetWith([agentInfo({ id: 'a', name: 'Alpha' }), agentInfo({ id: 'b', name: 'Beta' })]);
  for (const command of ['write_pty', 'resize_pty']) memoryTransport.answer(command, () => null);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const rowOf = (id: string) => document.querySelector(`[data-agent-id="${id}"]`) as HTMLElement;
/** Lets the terminal's focus attempts run: the one on the next tick and the one once it shows. */
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 20)));
/** The agent list beside the conversation, the keyboard in the list. */
function renderWithFocusedList(): HTMLElement {
  render(
    <>
      <AgentsPanel />
      <ConversationTerminal />
    </>,
  );
  const list = screen.getByRole('group', { name: 'Agent list' });
  list.focus();
  return list;
}

it('walking the list with the arrow keys keeps the focus there; a click or Enter moves into the conversation', async () => {
  const list = renderWithFocusedList();
  fireEvent.keyDown(list, { key: 'ArrowDown' });
  expect(useAgentStore.getState().selectedAgentId).toBe('a');
  await settle();
  const first = Terminal.latest();
  expect(first.focused).toBe(0);
  fireEvent.keyDown(list, { key: 'ArrowDown' });
  expect(useAgentStore.getState().selectedAgentId).toBe('b');
  await settle();
  expect(Terminal.latest()).not.toBe(first);
  expect(Terminal.latest().focused).toBe(0);
  expect(document.activeElement).toBe(list);

  // A click on the selected row moves into its open conversation.
  fireEvent.click(rowOf('b'));
  expect(Terminal.latest().focused).toBe(1);

  // Enter on another row selects it, and its conversation takes the focus as it opens.
  rowOf('a').focus();
  fireEvent.keyDown(rowOf('a'), { key: 'Enter' });
  await settle();
  await waitFor(() => expect(Terminal.latest().focused).toBeGreaterThan(0));
  expect(useAgentStore.getState().selectedAgentId).toBe('a');
});

it('a selection from elsewhere (a shortcut, the palette) takes the focus into the conversation', async () => {
  render(<ConversationTerminal />);
  act(() => useAgentStore.getState().selectAgent('a'));
  await waitFor(() => expect(Terminal.latest().focused).toBeGreaterThan(0));
});

it('a new agent selected while the list holds the focus takes it into its conversation', async () => {
  renderWithFocusedList();
  // As a spawn from the keyboard selects the agent it made, with the list focused since the start.
  act(() => useAgentStore.getState().selectAgent('b'));
  await waitFor(() => expect(Terminal.latest().focused).toBeGreaterThan(0));
});

/**
 * Animation frames that come only when the test runs them, all at once, as on a busy page: ahead
 * of the render that the work of a frame asked for.
 */
function holdFrames(): { run: () => void } {
  const frames = new Map<number, FrameRequestCallback>();
  let next = 0;
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => {
    next += 1;
    frames.set(next, callback);
    return next;
  });
  vi.stubGlobal('cancelAnimationFrame', (id: number) => frames.delete(id));
  const run = () => {
    for (const [id, callback] of frames) {
      frames.delete(id);
      callback(performance.now());
    }
  };
  return { run: () => act(run) };
}

/**
 * Holds the next spawn until `answer` (then the agent `id` starts); `spawn` asks for it, by default
 * as Ctrl+Shift+N does.
 */
function spawnHeld(id: string, spawn: () => unknown = quickSpawnFree): { answer: () => Promise<void> } {
  const spawned = deferred<AgentInfo>();
  memoryTransport.answer('spawn_agent', () => spawned.promise);
  spawn();
  const agent = agentInfo({ id, name: 'Free Agent' });
  return {
    answer: () =>
      act(async () => {
        useAgentStore.getState().addAgent(agent);
        spawned.resolve(agent);
        await waitFor(() => expect(useAgentStore.getState().isSpawning).toBe(false));
      }),
  };
}

const twoFrames = () =>
  act(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

it('a new agent takes the keyboard in the render that shows its terminal, also when a frame comes before that render', async () => {
  const frames = holdFrames();
  renderWithFocusedList();
  // Its program printed nothing yet: its terminal stays hidden until it has parsed what it was given.
  act(() => useAgentStore.getState().selectAgent('b'));
  await settle();
  expect(Terminal.latest().element?.parentElement?.style.visibility).toBe('hidden');
  frames.run();
  expect(Terminal.latest().element?.parentElement?.style.visibility).toBe('visible');
  expect(document.activeElement).toBe(Terminal.latest().input);
});

it("a new agent's terminal leaves the keyboard where the user moved it while the agent started", async () => {
  renderWithFocusedList();
  const field = document.body.appendChild(document.createElement('input'));
  try {
    const spawn = spawnHeld('c');
    field.focus();
    await spawn.answer();
    await waitFor(() => expect(Terminal.latest().element?.parentElement?.style.visibility).toBe('visible'));
    await twoFrames();
    expect(useAgentStore.getState().selectedAgentId).toBe('c');
    expect(document.activeElement).toBe(field);
  } finally {
    field.remove();
  }
});

it("the first agent, asked for from the empty list's card, takes the keyboard the page moved to the list meanwhile", async () => {
  resetWith([]);
  memoryTransport.answer('get_preferences', () => ({}));
  keepFocusInPanels();
  render(
    <>
      <div className="dv-content-container">
        <AgentsPanel />
      </div>
      <ConversationTerminal />
    </>,
  );
  const card = screen.getByRole('button', { name: /Free Agent/ });
  card.focus();
  const spawn = spawnHeld('first');
  // The card is disabled while the agent starts: the keyboard falls back to the list.
  await waitFor(() => expect(document.activeElement).toBe(screen.getByRole('group', { name: 'Agent list' })));
  await spawn.answer();
  await waitFor(() => expect(document.activeElement).toBe(Terminal.latest().input));
});

it('a new agent asked for from the "+" menu takes the keyboard the closing menu gave back', async () => {
  memoryTransport.answer('get_preferences', () => ({}));
  keepFocusInPanels();
  render(
    <>
      <div className="dv-content-container">
        <NewAgentMenuButton />
        <AgentsPanel />
      </div>
      <ConversationTerminal />
    </>,
  );
  fireEvent.click(screen.getByRole('button', { name: 'New agent' }));
  const item = await screen.findByRole('menuitem', { name: /Free Agent/ });
  const spawn = spawnHeld('c', () => fireEvent.click(item));
  await waitFor(() => expect(screen.queryByRole('menu')).toBeNull());
  await spawn.answer();
  await waitFor(() => expect(document.activeElement).toBe(Terminal.latest().input));
});
