import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi, beforeAll } from 'vitest';
import { memoryTransport } from '../../bridge/transport';
import { useAgentStore } from '../../stores/agentStore';
import { agentInfo, workspaceAgent } from '../../test/agentFixtures';
import { resetWith } from '../../test/panelFixtures';
import { fitSize, installLayoutFakes, resetFakes, Terminal } from '../../test/fakeTerminal';
import { TerminalPanel } from './TerminalPanel';
import { loadTerminalModules } from '../../ui/terminalModules';

vi.mock('@xterm/xterm', () => import('../../test/fakeTerminal'));
vi.mock('@xterm/addon-fit', () => import('../../test/fakeTerminal'));
vi.mock('@xterm/addon-serialize', () => import('../../test/fakeTerminal'));
vi.mock('@xterm/addon-unicode-graphemes', () => import('../../test/fakeTerminal'));
// xterm.js loads when the first terminal mounts; here it is loaded (as the fake) before any test.
beforeAll(() => loadTerminalModules());

let shellCount = 0;
beforeEach(() => {
  installLayoutFakes();
  resetFakes();
  resetWith([workspaceAgent('a'), agentInfo({ id: 'free', worktree_path: null })]);
  shellCount = 0;
  memoryTransport.answer('spawn_shell', () => ({ shell_id: `shell-${++shellCount}` }));
  for (const command of ['write_shell', 'resize_shell', 'kill_shell']) memoryTransport.answer(command, () => null);
});
afterEach(cleanup);

const select = (agentId: string | null) => act(() => useAgentStore.getState().selectAgent(agentId));
const argsOf = (command: string) => memoryTransport.callsOf(command).map((call) => call.args);
const emit = (event: string, payload: unknown) => act(() => memoryTransport.emit(event, payload));
const shown = () =>
  Terminal.live.filter((terminal) => !terminal.disposed && terminal.element?.parentElement?.style.display !== 'none');

/** Waits until `count` shells were started and the last one is running in its terminal. */
async function waitForShells(count: number) {
  await waitFor(() => {
    expect(Terminal.live).toHaveLength(count);
    expect(memoryTransport.callsOf('spawn_shell')).toHaveLength(count);
    expect(screen.queryByText('Starting terminal...')).toBeNull();
  });
}

async function waitForListeners() {
  await waitFor(() => expect(memoryTransport.listenerCount('shell-exited')).toBe(1));
}

describe('TerminalPanel', () => {
  it('starts a shell only while the panel is shown, in the worktree, and routes its output and input', async () => {
    select('a');
    const { rerender } = render(<TerminalPanel visible={false} />);
    await waitForListeners();
    expect(memoryTransport.callsOf('spawn_shell')).toHaveLength(0);

    rerender(<TerminalPanel visible />);
    expect(screen.getByText('Starting terminal...')).toBeTruthy();
    // The prompt may arrive before the terminal exists; it is written once it does.
    emit('shell-output', { agent_id: 'shell-1', data: 'PS> ' });
    await waitFor(() => expect(Terminal.live).toHaveLength(1));
    // Started at the size of the terminal that shows it.
    await waitFor(() =>
      expect(argsOf('spawn_shell')).toEqual([{ cwd: '/repo/.worktrees/vorn/a', cols: 80, rows: 24 }]),
    );
    const terminal = Terminal.latest();
    emit('shell-output', { agent_id: 'shell-1', data: 'ls\r\n' });
    emit('shell-output', { agent_id: 'unknown', data: 'elsewhere' });
    await waitFor(() => expect(terminal.text).toBe('PS> ls\r\n'));
    expect(screen.queryByText('Starting terminal...')).toBeNull();

    terminal.type('é');
    expect(argsOf('write_shell')).toEqual([{ shellId: 'shell-1', data: [0xc3, 0xa9] }]);
    expect(argsOf('resize_shell')[0]).toEqual({ shellId: 'shell-1', cols: 80, rows: 24 });
  });

  it("starts the shell at its terminal's size, so the first prompt never meets a resize", async () => {
    fitSize.cols = 120;
    fitSize.rows = 30;
    select('a');
    render(<TerminalPanel visible />);
    await waitFor(() =>
      expect(argsOf('spawn_shell')).toEqual([{ cwd: '/repo/.worktrees/vorn/a', cols: 120, rows: 30 }]),
    );
    await waitFor(() => expect(argsOf('resize_shell').length).toBeGreaterThan(0));
    expect(argsOf('resize_shell').every((args) => args.cols === 120 && args.rows === 30)).toBe(true);
  });

  it("gives each agent its own shell and keeps the first one's screen while the other is shown", async () => {
    select('a');
    render(<TerminalPanel visible />);
    await waitForShells(1);
    const first = Terminal.latest();
    emit('shell-output', { agent_id: 'shell-1', data: 'first screen' });

    select('free');
    await waitForShells(2);
    // An agent without a worktree gets its shell in the home folder.
    expect(argsOf('spawn_shell')[1]).toEqual({ cwd: null, cols: 80, rows: 24 });
    expect(shown()).toEqual([Terminal.latest()]);

    select('a');
    await waitFor(() => expect(shown()).toEqual([first]));
    expect(first.text).toBe('first screen');
    expect(memoryTransport.callsOf('spawn_shell')).toHaveLength(2);
  });

  it('after "exit" starts no shell while the agent stays selected; selecting it again starts a fresh one', async () => {
    select('a');
    render(<TerminalPanel visible />);
    await waitForShells(1);
    // The shell's record carries its id as `id`, without `agent_id`.
    emit('shell-exited', { id: 'shell-1', name: 'Shell' });
    expect(Terminal.latest().disposed).toBe(true);
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(memoryTransport.callsOf('spawn_shell')).toHaveLength(1);

    select('free');
    await waitFor(() => expect(memoryTransport.callsOf('spawn_shell')).toHaveLength(2));
    select('a');
    await waitFor(() => expect(memoryTransport.callsOf('spawn_shell')).toHaveLength(3));
    expect(argsOf('spawn_shell')[2]).toEqual({ cwd: '/repo/.worktrees/vorn/a', cols: 80, rows: 24 });
  });

  it("kills every shell it started when the panel closes, and a removed agent's shell at once", async () => {
    select('a');
    const { unmount } = render(<TerminalPanel visible />);
    await waitForShells(1);
    select('free');
    await waitForShells(2);

    act(() => useAgentStore.getState().onAgentRemoved('a'));
    await waitFor(() => expect(argsOf('kill_shell')).toEqual([{ shellId: 'shell-1' }]));
    unmount();
    expect(argsOf('kill_shell')).toEqual([{ shellId: 'shell-1' }, { shellId: 'shell-2' }]);
    expect(Terminal.live.every((terminal) => terminal.disposed)).toBe(true);
    expect(memoryTransport.listenerCount('shell-output')).toBe(0);
  });

  it('kills a shell whose start answers after the panel closed', async () => {
    let answer: (value: unknown) => void = () => undefined;
    memoryTransport.answer('spawn_shell', () => new Promise((resolve) => (answer = resolve)));
    select('a');
    const { unmount } = render(<TerminalPanel visible />);
    await waitFor(() => expect(memoryTransport.callsOf('spawn_shell')).toHaveLength(1));
    expect(screen.getByText('Starting terminal...')).toBeTruthy();
    unmount();
    answer({ shell_id: 'late-shell' });
    await waitFor(() => expect(argsOf('kill_shell')).toEqual([{ shellId: 'late-shell' }]));
    // Only the terminal opened to size the shell, gone with the panel.
    expect(Terminal.live.every((terminal) => terminal.disposed)).toBe(true);
  });

  it('reports a failed start once and tries again only when the selection changes', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    memoryTransport.answer('spawn_shell', () => Promise.reject('pwsh not found'));
    select('a');
    render(<TerminalPanel visible />);
    await waitFor(() => expect(useAgentStore.getState().statusMessage).toBe('Failed to spawn terminal'));
    expect(error).toHaveBeenCalledWith('Failed to spawn terminal:', 'pwsh not found');
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(memoryTransport.callsOf('spawn_shell')).toHaveLength(1);
    select('free');
    await waitFor(() => expect(memoryTransport.callsOf('spawn_shell')).toHaveLength(2));
  });

  it('asks for a selection when no agent is selected', () => {
    render(<TerminalPanel visible />);
    expect(screen.getByText('Select an agent to open a terminal')).toBeTruthy();
    expect(memoryTransport.callsOf('spawn_shell')).toHaveLength(0);
  });
});
