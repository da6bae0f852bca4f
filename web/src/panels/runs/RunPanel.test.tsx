import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi, beforeAll } from 'vitest';
import { startEventBridge } from '../../stores/eventBridge';
import { flushTerminalOutput } from '../../bridge/outputFlow';
import { memoryTransport } from '../../bridge/transport';
import { useAgentStore } from '../../stores/agentStore';
import { agentInfo, workspaceAgent } from '../../test/agentFixtures';
import { FakeResizeObserver } from '../../test/fakeResizeObserver';
import { fitSize, installLayoutFakes, resetFakes, Terminal } from '../../test/fakeTerminal';
import { resetWith } from '../../test/panelFixtures';
import { RunPanel } from './RunPanel';
import { loadTerminalModules } from '../../ui/terminalModules';

vi.mock('@xterm/xterm', () => import('../../test/fakeTerminal'));
vi.mock('@xterm/addon-fit', () => import('../../test/fakeTerminal'));
vi.mock('@xterm/addon-serialize', () => import('../../test/fakeTerminal'));
vi.mock('@xterm/addon-unicode-graphemes', () => import('../../test/fakeTerminal'));
// xterm.js loads when the first terminal mounts; here it is loaded (as the fake) before any test.
beforeAll(() => loadTerminalModules());

const NODE_PROJECT = {
  scripts: [
    { name: 'dev', command: 'npm run dev' },
    { name: 'build', command: 'npm run build' },
  ],
  project_type: 'node',
};

let stopBridge: () => void;
let runCount = 0;
beforeEach(async () => {
  installLayoutFakes();
  resetFakes();
  globalThis.ResizeObserver = FakeResizeObserver as unknown as typeof ResizeObserver;
  resetWith([
    workspaceAgent('a'),
    workspaceAgent('b', { worktree_path: '/repo/.worktrees/vorn/b' }),
    agentInfo({ id: 'free' }),
    agentInfo({ id: 'bare', workspace_path: '/repo' }),
  ]);
  runCount = 0;
  memoryTransport.answer('detect_project', ({ worktreePath }) =>
    String(worktreePath).endsWith('/b') ? { scripts: [], project_type: 'unknown' } : NODE_PROJECT,
  );
  memoryTransport.answer('run_command', () => `run-${++runCount}`);
  memoryTransport.answer('stop_run', () => null);
  memoryTransport.answer('acknowledge_output', () => null);
  memoryTransport.answer('resize_shell', () => null);
  stopBridge = startEventBridge();
  await waitFor(() => expect(memoryTransport.listenerCount('run-state-changed')).toBe(1));
});
afterEach(() => {
  cleanup();
  stopBridge();
});

const select = (agentId: string | null) => act(() => useAgentStore.getState().selectAgent(agentId));
const emit = (event: string, payload: unknown) =>
  act(() => {
    memoryTransport.emit(event, payload);
    flushTerminalOutput();
  });
const argsOf = (command: string) => memoryTransport.callsOf(command).map((call) => call.args);
const statusLine = () => screen.getByRole('status');
const runButton = () => screen.getByRole('button', { name: 'Run' }) as HTMLButtonElement;
const shownTerminals = () =>
  Terminal.live.filter((terminal) => !terminal.disposed && terminal.element?.parentElement?.style.display !== 'none');

async function startRun() {
  await waitFor(() => expect(runButton().disabled).toBe(false));
  fireEvent.click(runButton());
  await waitFor(() => expect(screen.getByRole('button', { name: 'Stop' })).toBeTruthy());
  await waitFor(() => expect(shownTerminals()).toHaveLength(1));
}

describe('RunPanel views', () => {
  it.each([
    [null, ['Select an agent to run scripts']],
    ['free', ['Free agents have no workspace to run scripts in', 'Assign a workspace to enable the Run panel']],
  ])('agent %s shows its hint', (agentId, texts) => {
    select(agentId);
    render(<RunPanel />);
    for (const text of texts) expect(screen.getByText(text)).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Run' })).toBeNull();
  });

  it('preselects the first script; a project without scripts asks for a custom command', async () => {
    select('a');
    render(<RunPanel />);
    await waitFor(() => expect(screen.getByRole('button', { name: /dev/ })).toBeTruthy());
    expect(argsOf('detect_project')).toEqual([{ worktreePath: '/repo/.worktrees/vorn/a' }]);
    expect(screen.getByText('Select a script and click Run')).toBeTruthy();
    expect(screen.queryByText(/No scripts detected/)).toBeNull();

    // The chosen command stays when switching; the other project has no such script.
    select('b');
    await waitFor(() => expect(screen.getByText('No scripts detected — use a custom command')).toBeTruthy());
    expect(screen.getByRole('button', { name: 'npm run dev' })).toBeTruthy();
  });

  it('treats a failed detection as a project without scripts and starts nothing without a worktree', async () => {
    memoryTransport.answer('detect_project', () => Promise.reject('boom'));
    select('a');
    render(<RunPanel />);
    await waitFor(() => expect(screen.getByText(/No scripts detected/)).toBeTruthy());
    expect(runButton().disabled).toBe(true);

    select('bare');
    await waitFor(() => expect(screen.getByRole('button', { name: 'Select script' })).toBeTruthy());
    fireEvent.click(screen.getByRole('button', { name: 'Select script' }));
    const field = screen.getByPlaceholderText('Custom command...');
    fireEvent.change(field, { target: { value: 'make' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    fireEvent.click(runButton());
    await act(async () => {});
    expect(memoryTransport.callsOf('run_command')).toHaveLength(0);
  });

  it('hides the button labels below 400 px', async () => {
    select('a');
    const { container } = render(<RunPanel />);
    await waitFor(() => expect(runButton().disabled).toBe(false));
    expect(runButton().textContent).toBe('Run');
    act(() => FakeResizeObserver.resize(container.firstElementChild!, 399, 300));
    expect(runButton().textContent).toBe('');
  });
});

describe('RunPanel runs', () => {
  it('runs the script, streams output written before and after the answer, and follows the health', async () => {
    // The first output can arrive before run_command answers.
    memoryTransport.answer('run_command', () => {
      memoryTransport.emit('run-output', { agent_id: 'run-1', data: 'early\r\n' });
      return 'run-1';
    });
    select('a');
    render(<RunPanel />);
    await startRun();
    expect(argsOf('run_command')).toEqual([{ agentId: 'a', command: 'npm run dev', cwd: '/repo/.worktrees/vorn/a' }]);
    expect(screen.getByRole('button', { name: /dev/ })).toHaveProperty('disabled', true);
    expect(statusLine().textContent).toContain('Starting');
    expect(screen.getByRole('img', { name: 'Run process Starting' }).className).toContain('glow-working');
    expect(screen.getByText('node')).toBeTruthy();

    const terminal = Terminal.latest();
    emit('run-output', { agent_id: 'run-1', data: 'Serving on http://localhost:5173/\r\n' });
    emit('run-output', { agent_id: 'other', data: 'elsewhere' });
    expect(terminal.text).toBe('early\r\nServing on http://localhost:5173/\r\n');

    emit('agent-event', {
      agent_id: 'run-1',
      event: { type: 'UrlDetected', url: 'http://localhost:5173/', port: 5173 },
    });
    // The address is named in the text only once the run is running.
    expect(statusLine().textContent).not.toContain('· http');
    emit('run-state-changed', { run_id: 'run-1', agent_id: 'a', health: 'Running' });
    expect(statusLine().textContent).toContain('Running · http://localhost:5173/');
    expect(screen.getByTitle('Open http://localhost:5173/')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Stop' }));
    await waitFor(() => expect(argsOf('stop_run')).toEqual([{ runId: 'run-1' }]));
    // The panel waits for the core's word.
    expect(screen.getByRole('button', { name: 'Stop' })).toBeTruthy();
    emit('run-state-changed', { run_id: 'run-1', agent_id: 'a', health: 'Stopped' });
    expect(runButton()).toBeTruthy();
    expect(statusLine().textContent).toContain('Stopped');
    expect(screen.getByRole('img', { name: 'Run process Stopped' }).className).toContain('bg-status-idle');
    expect(shownTerminals()).toEqual([terminal]);
    expect(terminal.text).toContain('Serving');
  });

  it("gives the run's terminal the size it is shown at", async () => {
    fitSize.cols = 44;
    fitSize.rows = 9;
    select('a');
    render(<RunPanel />);
    await startRun();
    await waitFor(() => expect(argsOf('resize_shell')).toContainEqual({ shellId: 'run-1', cols: 44, rows: 9 }));
  });

  it('gives the Run button back when the run crashes by itself, and starts the next run in a new terminal', async () => {
    select('a');
    render(<RunPanel />);
    await startRun();
    const first = Terminal.latest();
    emit('run-state-changed', { run_id: 'run-1', agent_id: 'a', health: { Crashed: 1 } });
    const text = screen.getByText('Crashed (exit 1)');
    expect(text.className).toContain('text-status-error');
    await startRun();
    expect(first.disposed).toBe(true);
    expect(shownTerminals()).toEqual([Terminal.latest()]);
  });

  it('shows the start failure in the status bar and makes no run', async () => {
    memoryTransport.answer('run_command', () => Promise.reject('Working directory does not exist: /gone'));
    select('a');
    render(<RunPanel />);
    await waitFor(() => expect(runButton().disabled).toBe(false));
    fireEvent.click(runButton());
    await waitFor(() => expect(useAgentStore.getState().statusMessage).toBe('Working directory does not exist: /gone'));
    expect(useAgentStore.getState().runProcesses).toEqual({});
    expect(runButton().disabled).toBe(false);
  });

  it("keeps each agent's terminal while another agent is shown, and builds it again from the buffer", async () => {
    select('a');
    const { unmount } = render(<RunPanel />);
    await startRun();
    const first = Terminal.latest();
    emit('run-output', { agent_id: 'run-1', data: 'first output' });

    select('b');
    await waitFor(() => expect(screen.getByText('Select a script and click Run')).toBeTruthy());
    expect(shownTerminals()).toEqual([]);
    emit('run-output', { agent_id: 'run-1', data: ' more' });

    select('a');
    await waitFor(() => expect(shownTerminals()).toEqual([first]));
    expect(first.text).toBe('first output more');
    expect(Terminal.live).toHaveLength(1);

    unmount();
    expect(first.disposed).toBe(true);
    render(<RunPanel />);
    await waitFor(() => expect(shownTerminals()).toHaveLength(1));
    expect(Terminal.latest().text).toBe('first output more');
  });

  it('shows a retry count and offers the address with the keyboard', async () => {
    select('a');
    render(<RunPanel />);
    act(() =>
      useAgentStore.getState().setRunProcess('a', {
        run_id: 'r',
        agent_id: 'a',
        command: 'npm run dev',
        cwd: '/repo',
        health: 'Running',
        detected_urls: ['http://127.0.0.1:8000/'],
        retry_count: 2,
      }),
    );
    expect(statusLine().textContent).toContain('Running · http://127.0.0.1:8000/ · retry 2/3');
    await waitFor(() => expect(screen.getByText('node')).toBeTruthy());
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    const button = screen.getByRole('button', { name: 'Open http://127.0.0.1:8000/' });
    button.focus();
    fireEvent.click(button);
    expect(open).toHaveBeenCalledWith('http://127.0.0.1:8000/', '_blank', 'noopener');
    open.mockRestore();
  });
});
