import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAgentStore } from '../../stores/agentStore';
import { memoryTransport } from '../../bridge/transport';
import { agentInfo, workspaceAgent } from '../../test/agentFixtures';
import { resetWith } from '../../test/panelFixtures';
import { AgentsPanel } from './AgentsPanel';
import { WORKSPACE_DRAG_TYPE } from './WorkspaceGroup';
import { groupAgentsByWorkspace, moveItem } from '../../stores/agentOrder';
import { sharedClockRunning } from '../../hooks/useSharedClock';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const rowOf = (id: string) => document.querySelector(`[data-agent-id="${id}"]`) as HTMLElement;
const rowIds = () =>
  Array.from(document.querySelectorAll('[data-agent-id]')).map((row) => row.getAttribute('data-agent-id'));
const groupKeys = () =>
  Array.from(document.querySelectorAll('[data-workspace]')).map((group) => group.getAttribute('data-workspace'));

describe('grouping and order', () => {
  it('orders groups by workspaceOrder, then by first appearance; free agents last; rows in store order', () => {
    resetWith([
      agentInfo({ id: 'free1' }),
      workspaceAgent('b1', { workspace_path: '/b' }),
      workspaceAgent('a1', { workspace_path: 'C:\\a\\' }),
      workspaceAgent('b2', { workspace_path: '/b/' }),
    ]);
    // "/gone" lost its last agent: its group stays until the workspace is removed.
    useAgentStore.setState({ workspaceOrder: ['c:/a', '/gone'] });
    render(<AgentsPanel />);
    expect(groupKeys()).toEqual(['c:/a', '/gone', '/b']);
    expect(rowIds()).toEqual(['a1', 'b1', 'b2', 'free1']);
    expect(within(rowOf('a1')).getByText('Ctrl+1')).toBeTruthy();
    expect(within(rowOf('free1')).getByText('Ctrl+4')).toBeTruthy();
    expect(screen.getByLabelText('a/ workspace group').textContent).toContain('a/');
    expect(screen.queryByTestId('agents-empty-state')).toBeNull();
  });

  it.each<[string, number, boolean, boolean]>([
    ['no agents, four groups', 4, false, true],
    ['no agents, five groups', 5, false, false],
    ['a session restore is running', 0, true, false],
  ])('empty-state card: %s', (_name, groupCount, restoring, shown) => {
    resetWith();
    useAgentStore.setState({
      workspaceOrder: Array.from({ length: groupCount }, (_, index) => `/w${index}`),
      isRestoring: restoring,
    });
    render(<AgentsPanel />);
    expect(screen.queryByTestId('agents-empty-state') !== null).toBe(shown);
  });

  it('dragging the third group onto the first gives third, first, second', () => {
    resetWith([
      workspaceAgent('x', { workspace_path: '/one' }),
      workspaceAgent('y', { workspace_path: '/two' }),
      workspaceAgent('z', { workspace_path: '/three' }),
    ]);
    render(<AgentsPanel />);
    const groups = document.querySelectorAll('[data-workspace]');
    const data = new Map<string, string>();
    const dataTransfer = {
      setData: (type: string, value: string) => data.set(type, value),
      get types() {
        return [...data.keys()];
      },
      effectAllowed: 'none',
    };
    fireEvent.dragStart(groups[2], { dataTransfer });
    fireEvent.dragOver(groups[0], { dataTransfer });
    fireEvent.drop(groups[0], { dataTransfer });
    expect(data.has(WORKSPACE_DRAG_TYPE)).toBe(true);
    expect(useAgentStore.getState().workspaceOrder).toEqual(['/three', '/one', '/two']);
    expect(groupKeys()).toEqual(['/three', '/one', '/two']);
  });

  it('moveItem removes, then inserts', () => {
    expect(moveItem(['a', 'b', 'c', 'd'], 0, 2)).toEqual(['b', 'c', 'a', 'd']);
    expect(moveItem(['a', 'b'], 1, 1)).toEqual(['a', 'b']);
    expect(groupAgentsByWorkspace([], ['/p']).groups).toEqual([{ key: '/p', agents: [] }]);
  });
});

describe('keyboard selection', () => {
  it('moves among the rows of expanded groups and free agents, wrapping, skipping collapsed rows', () => {
    resetWith([
      workspaceAgent('a1', { workspace_path: '/a' }),
      workspaceAgent('b1', { workspace_path: '/b' }),
      workspaceAgent('a2', { workspace_path: '/a' }),
      agentInfo({ id: 'f' }),
    ]);
    useAgentStore.setState({ collapsedWorkspaces: new Set(['/b']) });
    render(<AgentsPanel />);
    const list = screen.getByLabelText('Agent list');
    const press = (key: string) => fireEvent.keyDown(list, { key });
    const selected = () => useAgentStore.getState().selectedAgentId;
    press('ArrowUp');
    expect(selected()).toBe('f');
    press('ArrowDown');
    expect(selected()).toBe('a1');
    press('ArrowDown');
    expect(selected()).toBe('a2');
    press('ArrowDown');
    expect(selected()).toBe('f');
    // An agent that is not visible (collapsed) counts as not selected: ArrowDown starts at the top.
    act(() => useAgentStore.getState().selectAgent('b1'));
    press('ArrowDown');
    expect(selected()).toBe('a1');
  });
});

describe('row status over time', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-03-01T12:00:00Z'));
  });

  it('reads Working, then Complete with the dot; selecting acknowledges, and 3 s later it reads Ready', () => {
    resetWith([workspaceAgent('w')]);
    const now = Date.now();
    useAgentStore.setState({ agentTaskStartedAt: { w: now - 75_000 }, agentLastOutput: { w: now - 1_000 } });
    render(<AgentsPanel />);
    const row = rowOf('w');
    expect(row.textContent).toContain('Working·1m 15s');
    expect(within(row).queryByRole('status')).toBeNull();

    act(() => vi.advanceTimersByTime(3_000));
    expect(row.textContent).toContain('Complete·1m 14s');
    expect(within(row).getByRole('status', { name: 'Needs attention' })).toBeTruthy();
    expect(screen.getByLabelText('repo/ workspace group').textContent).toContain('(1)');

    fireEvent.click(row);
    expect(useAgentStore.getState().acknowledgedAgents.has('w')).toBe(true);
    expect(within(rowOf('w')).queryByRole('status')).toBeNull();
    act(() => vi.advanceTimersByTime(3_000));
    expect(rowOf('w').textContent).toContain('Ready');
  });

  it('one clock ticks for all working rows, and none for rows that only wait', () => {
    const spy = vi.spyOn(globalThis, 'setInterval');
    resetWith([workspaceAgent('w1'), workspaceAgent('w2'), workspaceAgent('w3'), workspaceAgent('ready')]);
    const now = Date.now();
    useAgentStore.setState({
      agentTaskStartedAt: { w1: now - 5_000, w2: now - 5_000, w3: now - 5_000 },
      agentLastOutput: { w1: now, w2: now, w3: now },
    });
    render(<AgentsPanel />);
    expect(spy).toHaveBeenCalledTimes(1);
    expect(sharedClockRunning()).toBe(true);
    act(() => vi.advanceTimersByTime(1_000));
    expect(rowOf('w1').textContent).toContain('Working·6s');
    expect(rowOf('w3').textContent).toContain('Working·6s');
    // Once their output has gone quiet they read Complete, and the clock stops.
    act(() => vi.advanceTimersByTime(3_000));
    expect(rowOf('w2').textContent).toContain('Complete');
    expect(sharedClockRunning()).toBe(false);
    expect(spy).toHaveBeenCalledTimes(1);
    spy.mockRestore();
  });

  it.each<[string, Parameters<typeof workspaceAgent>[1], boolean, string, boolean]>([
    ['idle with unseen output reads Done with the dot', { state: { type: 'Idle' } }, true, 'Done', true],
    ['idle without output reads Done without it', { state: { type: 'Idle' } }, false, 'Done', false],
    ['error reads Error whatever the times', { state: { type: 'Error', message: 'x' } }, true, 'Error', false],
  ])('%s', (_name, overrides, withOutput, label, dot) => {
    resetWith([workspaceAgent('w', overrides)]);
    useAgentStore.setState({
      agentTaskStartedAt: { w: Date.now() - 9_000 },
      agentLastOutput: withOutput ? { w: Date.now() - 5_000 } : {},
    });
    render(<AgentsPanel />);
    expect(rowOf('w').textContent).toContain(label);
    expect(within(rowOf('w')).queryByRole('status') !== null).toBe(dot);
  });
});

describe('menus', () => {
  it("the group menu enables its items from the group's agents; the row menu offers a title only with a task", () => {
    resetWith([workspaceAgent('i', { state: { type: 'Idle' } }), workspaceAgent('r')]);
    useAgentStore.setState({ agentTasks: { r: 'add tests' } });
    memoryTransport.answer('infer_title', () => null);
    render(<AgentsPanel />);

    fireEvent.contextMenu(screen.getByLabelText('repo/ workspace group'));
    const menuItems = () =>
      within(screen.getByRole('menu'))
        .getAllByRole('menuitem')
        .map((item) => `${item.textContent}${item.getAttribute('aria-disabled') === 'true' ? ' (disabled)' : ''}`);
    expect(menuItems()).toEqual(['Add agent', 'Restart all', 'Kill all', 'Remove idle agents', 'Remove workspace']);
    fireEvent.keyDown(screen.getByRole('menu'), { key: 'Escape' });

    fireEvent.contextMenu(rowOf('i'));
    expect(menuItems()).toEqual(['Kill agent']);
    fireEvent.keyDown(screen.getByRole('menu'), { key: 'Escape' });

    fireEvent.contextMenu(rowOf('r'));
    fireEvent.click(screen.getByText('Regenerate title'));
    expect(memoryTransport.callsOf('infer_title').map((call) => call.args)).toEqual([
      { agentId: 'r', message: 'add tests' },
    ]);
  });
});

describe('the keyboard reaches everything the mouse does', () => {
  it("the menu key and Shift+F10 open a row's or a group's menu, and Escape gives the focus back", async () => {
    resetWith([workspaceAgent('r')]);
    render(<AgentsPanel />);
    const menuLabels = () =>
      within(screen.getByRole('menu'))
        .getAllByRole('menuitem')
        .map((item) => item.textContent);

    rowOf('r').focus();
    fireEvent.keyDown(rowOf('r'), { key: 'F10', shiftKey: true });
    expect(menuLabels()).toEqual(['Kill agent']);
    fireEvent.keyDown(screen.getByRole('menu'), { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    await act(() => Promise.resolve());
    expect(document.activeElement).toBe(rowOf('r'));

    const toggle = screen.getByLabelText('repo/ workspace group');
    toggle.focus();
    fireEvent.keyDown(toggle, { key: 'ContextMenu' });
    expect(menuLabels()[0]).toBe('Add agent');
    fireEvent.keyDown(screen.getByRole('menu'), { key: 'Escape' });
    // F10 alone is no menu key.
    fireEvent.keyDown(rowOf('r'), { key: 'F10' });
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it("a row's kill button and a group's add button are in the tab order without the pointer over them", () => {
    resetWith([workspaceAgent('r')]);
    render(<AgentsPanel />);
    const kill = within(rowOf('r')).getByRole('button', { name: 'Kill agent' });
    const add = screen.getByRole('button', { name: 'Add agent to repo workspace' });
    for (const button of [kill, add]) {
      expect(button.tabIndex).toBe(0);
      // Shown while it has the keyboard focus, not only under the pointer.
      expect(button.className).toMatch(/focus-visible:opacity-100/);
      expect(button.className).not.toMatch(/\binvisible\b/);
    }
  });
});
