import { cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi, beforeAll } from 'vitest';
import { installLayoutFakes, resetFakes, Terminal } from '../test/fakeTerminal';
import { useAgentStore } from '../stores/agentStore';
import { TerminalView } from '../ui/TerminalView';
import { provideFrameServices, resetFrameTestState, storeAgent, testActions } from '../test/frameTestSupport';
import { useGlobalShortcuts } from './useGlobalShortcuts';
import { loadTerminalModules } from '../ui/terminalModules';

vi.mock('@xterm/xterm', () => import('../test/fakeTerminal'));
vi.mock('@xterm/addon-fit', () => import('../test/fakeTerminal'));
vi.mock('@xterm/addon-serialize', () => import('../test/fakeTerminal'));
vi.mock('@xterm/addon-unicode-graphemes', () => import('../test/fakeTerminal'));
// xterm.js loads when the first terminal mounts; here it is loaded (as the fake) before any test.
beforeAll(() => loadTerminalModules());

beforeEach(() => {
  installLayoutFakes();
  resetFakes();
  resetFrameTestState();
});
afterEach(() => {
  cleanup();
  resetFrameTestState();
});

function Frame() {
  useGlobalShortcuts(testActions);
  return <TerminalView />;
}

/** Whether xterm would take the key itself (type it into the program) rather than let it pass. */
function terminalTakes(init: KeyboardEventInit): boolean {
  return Terminal.latest().key(init);
}

it('a terminal leaves the keys the frame acts on now to the frame, and keeps every other key', () => {
  const agents = [storeAgent('a1'), storeAgent('a2')];
  useAgentStore.setState({ agents, selectedAgentId: 'a1' });
  provideFrameServices({ getOrderedAgents: () => useAgentStore.getState().agents, quickSpawn: async () => {} });
  render(<Frame />);

  for (const frameKey of [
    { key: 'k', ctrlKey: true },
    { key: 'n', ctrlKey: true },
    { key: '2', ctrlKey: true },
    { key: '!', code: 'Digit1', ctrlKey: true, shiftKey: true },
    { key: '$', code: 'Digit4', ctrlKey: true, shiftKey: true },
  ]) {
    expect(terminalTakes(frameKey), JSON.stringify(frameKey)).toBe(false);
  }
  for (const programKey of [
    { key: 'c', ctrlKey: true },
    { key: 'v', ctrlKey: true },
    { key: 'Escape' },
    { key: 'ArrowUp' },
    { key: 'a' },
    // Beyond the agent count, nothing unread, no settings view: not the frame's at this moment.
    { key: '3', ctrlKey: true },
    { key: ']', code: 'BracketRight', ctrlKey: true },
    { key: '[', code: 'BracketLeft', ctrlKey: true },
    { key: ',', ctrlKey: true },
  ]) {
    expect(terminalTakes(programKey), JSON.stringify(programKey)).toBe(true);
  }

  // With the palette open the frame rests, so the terminal would have the key.
  useAgentStore.setState({ commandPaletteOpen: true });
  expect(terminalTakes({ key: '1', ctrlKey: true })).toBe(true);
});

it("Ctrl+[ and Ctrl+] are the program's inside a terminal even while their menu items act elsewhere", () => {
  useAgentStore.setState({
    agents: [storeAgent('a1'), storeAgent('a2')],
    selectedAgentId: 'a1',
    agentTaskStartedAt: { a2: 1 },
    agentLastOutput: { a2: 2 },
  });
  provideFrameServices({ findNextUnread: () => 'a2' });
  render(<Frame />);
  expect(terminalTakes({ key: ']', code: 'BracketRight', ctrlKey: true })).toBe(true);
  expect(terminalTakes({ key: '[', code: 'BracketLeft', ctrlKey: true })).toBe(true);
  // Mark All Read is no character: the frame keeps it over terminals.
  expect(terminalTakes({ key: '}', code: 'BracketRight', ctrlKey: true, shiftKey: true })).toBe(false);
  // Outside a terminal Next Unread acts.
  window.dispatchEvent(new KeyboardEvent('keydown', { key: ']', code: 'BracketRight', ctrlKey: true }));
  expect(useAgentStore.getState().selectedAgentId).toBe('a2');
});

it("a claimed key reaches the frame's listener on the window", () => {
  render(<Frame />);
  expect(terminalTakes({ key: 'k', ctrlKey: true })).toBe(false);
  window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true }));
  expect(useAgentStore.getState().commandPaletteOpen).toBe(true);
});

it("claims nothing once the frame's listener is gone", () => {
  const { unmount } = render(<Frame />);
  const terminal = Terminal.latest();
  unmount();
  expect(terminal.key({ key: 'k', ctrlKey: true })).toBe(true);
});
