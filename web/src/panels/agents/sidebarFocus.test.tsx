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
afterEach(cleanup);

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
