// The source-control panel: when the changes are loaded, what the list shows, and how rows are
// chosen with the mouse and the keyboard.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryTransport } from '../../bridge/transport';
import { useAgentStore } from '../../stores/agentStore';
import { agentInfo, diffOf, workspaceAgent } from '../../test/agentFixtures';
import { resetWith } from '../../test/panelFixtures';
import type { FileChange, WorktreeDiff } from '../../types/git';
import { DiffPanel } from './DiffPanel';
import { findOverlappingFiles } from './overlaps';
import { deferred, recordWindowEvents, settle, type Deferred } from '../../test/scmTestSupport';
import { POLL_INTERVAL_MS, SELECTED_POLL_MS } from './useUnifiedDiff';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function change(path: string, committed = false, status: FileChange['status'] = 'Modified'): FileChange {
  return { path, insertions: 2, deletions: 1, status, committed };
}

function record(agentId: string, changes: FileChange[]): WorktreeDiff {
  return { agent_id: agentId, worktree_path: '', changes, total_insertions: 7, total_deletions: 3 };
}

/** Answers the diff loads one at a time, as the test releases them. */
function heldLoads(): Array<Deferred<WorktreeDiff[]>> {
  const loads: Array<Deferred<WorktreeDiff[]>> = [];
  memoryTransport.answer('get_unified_diff', () => {
    const load = deferred<WorktreeDiff[]>();
    loads.push(load);
    return load.promise;
  });
  return loads;
}

function answerLoads(results: WorktreeDiff[]) {
  memoryTransport.answer('get_unified_diff', () => results);
}

/** Loads of every agent's changes (the selected agent's own looks are not counted). */
const loadCount = () => memoryTransport.callsOf('get_unified_diff').filter((call) => !('agentId' in call.args)).length;
const rowPaths = () =>
  Array.from(document.querySelectorAll('[role="option"]')).map((row) => row.getAttribute('data-path'));
const selectedPaths = () =>
  Array.from(document.querySelectorAll('[role="option"][aria-selected="true"]')).map((row) =>
    row.getAttribute('data-path'),
  );
const row = (path: string) => document.querySelector(`[data-path="${path}"]`) as HTMLElement;

describe('loading the changes', () => {
  beforeEach(() => {
    resetWith([workspaceAgent('a1'), workspaceAgent('a2')]);
  });

  it('a refresh while a load runs starts one more load after it, which answers the refresh', async () => {
    const loads = heldLoads();
    const events = recordWindowEvents('vorn:diff-refresh-complete');
    render(<DiffPanel />);
    await settle();
    expect(screen.getByText('Computing changes...')).toBeTruthy();
    act(() => {
      window.dispatchEvent(new CustomEvent('vorn:diff-refresh'));
      window.dispatchEvent(new CustomEvent('vorn:diff-refresh'));
    });
    expect(loadCount()).toBe(1);
    loads[0].resolve([]);
    await settle();
    expect(loadCount()).toBe(2);
    expect(events.seen).toHaveLength(0);
    loads[1].resolve([record('a1', [change('a.txt')])]);
    await settle();
    expect(loadCount()).toBe(2);
    expect(events.seen).toHaveLength(1);
    events.stop();
  });

  it('polls only while an agent works, and loads once when an agent turns idle', async () => {
    vi.useFakeTimers();
    answerLoads([]);
    render(<DiffPanel />);
    await settle();
    expect(loadCount()).toBe(1);
    act(() => vi.advanceTimersByTime(POLL_INTERVAL_MS * 3));
    expect(loadCount()).toBe(1);
    act(() => useAgentStore.getState().setAgentTask('a1', 'do it'));
    act(() => vi.advanceTimersByTime(POLL_INTERVAL_MS));
    await settle();
    expect(loadCount()).toBe(2);
    act(() => useAgentStore.getState().updateAgent(workspaceAgent('a1', { state: { type: 'Idle' } })));
    await settle();
    expect(loadCount()).toBe(3);
    act(() => vi.advanceTimersByTime(POLL_INTERVAL_MS * 2));
    await settle();
    expect(loadCount()).toBe(3);
  });

  it('follows the shown agent’s worktree every second, reading only that agent, and keeps the others', async () => {
    vi.useFakeTimers();
    const others = record('a2', [change('other.txt')]);
    let worktree = record('a1', [change('a.txt')]);
    memoryTransport.answer('get_unified_diff', (args) =>
      args && typeof args === 'object' && 'agentId' in args
        ? args.agentId === 'a1'
          ? [worktree]
          : []
        : [worktree, others],
    );
    act(() => useAgentStore.getState().selectAgent('a1'));
    render(<DiffPanel />);
    await settle();
    expect(screen.getByRole('button', { name: 'Commit changes' }).hasAttribute('disabled')).toBe(false);
    // Committed from a terminal in the worktree, then a new file: no event tells the page.
    worktree = record('a1', [change('a.txt', true)]);
    act(() => vi.advanceTimersByTime(SELECTED_POLL_MS));
    await settle();
    expect(screen.getByText('Uncommitted').parentElement?.textContent).toContain('(0)');
    expect(screen.getByRole('button', { name: 'Commit changes' }).hasAttribute('disabled')).toBe(true);
    worktree = record('a1', [change('a.txt', true), change('new.txt', false, 'Added')]);
    act(() => vi.advanceTimersByTime(SELECTED_POLL_MS));
    await settle();
    expect(rowPaths()).toEqual(['new.txt', 'a.txt']);
    const looks = memoryTransport.callsOf('get_unified_diff').filter((call) => 'agentId' in call.args);
    expect(looks.map((call) => call.args)).toEqual([{ agentId: 'a1' }, { agentId: 'a1' }]);
    expect(loadCount()).toBe(1);
    // The other agent's record and the sidebar's totals stay whole.
    expect(Object.keys(useAgentStore.getState().agentDiffSummary).sort()).toEqual(['a1', 'a2']);
    // Nothing is looked at while no workspace agent is shown.
    act(() => useAgentStore.getState().selectAgent(null));
    act(() => vi.advanceTimersByTime(SELECTED_POLL_MS * 3));
    await settle();
    expect(memoryTransport.callsOf('get_unified_diff').filter((call) => 'agentId' in call.args)).toHaveLength(2);
  }, 20_000);

  it('polls while a merge stopped on conflicts, so a merge the user ends by a commit is noticed', async () => {
    vi.useFakeTimers();
    answerLoads([]);
    render(<DiffPanel />);
    await settle();
    act(() => useAgentStore.getState().updateAgent(workspaceAgent('a1', { git_status: 'Conflicted' })));
    await settle();
    const before = loadCount();
    act(() => vi.advanceTimersByTime(POLL_INTERVAL_MS * 2));
    await settle();
    expect(loadCount()).toBe(before + 2);
    act(() => useAgentStore.getState().updateAgent(workspaceAgent('a1', { git_status: 'Merged' })));
    await settle();
    const after = loadCount();
    act(() => vi.advanceTimersByTime(POLL_INTERVAL_MS * 2));
    await settle();
    expect(loadCount()).toBe(after);
  });

  it('loads again when an agent comes back (resumed after a restart) or its git state changes, not on output', async () => {
    resetWith([]);
    answerLoads([]);
    render(<DiffPanel />);
    await settle();
    expect(loadCount()).toBe(1);
    // The session is restored after the panel's first load: the resumed agent's committed work.
    answerLoads([record('a1', [change('done.txt', true)])]);
    act(() => useAgentStore.getState().addAgent(workspaceAgent('a1', { git_status: 'Committed' })));
    act(() => useAgentStore.getState().selectAgent('a1'));
    await settle();
    expect(loadCount()).toBe(2);
    expect(rowPaths()).toEqual(['done.txt']);
    act(() => useAgentStore.getState().appendOutputChunks('a1', ['typing']));
    await settle();
    expect(loadCount()).toBe(2);
    act(() =>
      useAgentStore.getState().updateAgent(workspaceAgent('a1', { git_status: 'Merged', commit_hash: 'feed123' })),
    );
    await settle();
    expect(loadCount()).toBe(3);
  });

  it('keeps the sidebar totals of active workspace agents only', async () => {
    resetWith([workspaceAgent('a1'), workspaceAgent('m1', { git_status: 'Merged' })]);
    answerLoads([record('a1', [change('x')]), record('m1', [change('y')]), record('gone', [change('z')])]);
    render(<DiffPanel />);
    await settle();
    expect(useAgentStore.getState().agentDiffSummary).toEqual({ a1: { insertions: 7, deletions: 3 } });
  });

  it('a merged agent says where its work went, not that it changed nothing', async () => {
    resetWith([workspaceAgent('m1', { git_status: 'Merged', commit_hash: 'abc1234def5678' })]);
    act(() => useAgentStore.getState().selectAgent('m1'));
    answerLoads([]);
    render(<DiffPanel />);
    await settle();
    expect(screen.getByText('Merged into main')).toBeTruthy();
    expect(screen.getByText('Merge commit abc1234')).toBeTruthy();
    expect(screen.queryByText("Your agent hasn't modified any files.")).toBeNull();
  });

  it('a failed first load shows the empty state; a later failure keeps the list', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    act(() => useAgentStore.getState().selectAgent('a1'));
    memoryTransport.answer('get_unified_diff', () => Promise.reject('boom'));
    const { unmount } = render(<DiffPanel />);
    await settle();
    expect(screen.getByText('No changes yet')).toBeTruthy();
    unmount();

    answerLoads([record('a1', [change('kept.txt')])]);
    render(<DiffPanel />);
    await settle();
    memoryTransport.answer('get_unified_diff', () => Promise.reject('boom'));
    act(() => window.dispatchEvent(new CustomEvent('vorn:diff-refresh')));
    await settle();
    expect(rowPaths()).toEqual(['kept.txt']);
  });
});

describe('the list', () => {
  beforeEach(() => {
    resetWith([workspaceAgent('a1', { name: 'Alpha' }), workspaceAgent('a2', { name: 'Beta' })]);
    act(() => useAgentStore.getState().selectAgent('a1'));
    answerLoads([
      record('a1', [
        change('src/u1.ts'),
        change('src/c1.ts', true),
        change('u2.ts'),
        change('src/c2.ts', true, 'Added'),
      ]),
      record('a2', [change('u2.ts')]),
    ]);
  });

  it('shows uncommitted then committed files, marks overlaps and dims committed rows', async () => {
    render(<DiffPanel />);
    await settle();
    expect(rowPaths()).toEqual(['src/u1.ts', 'u2.ts', 'src/c1.ts', 'src/c2.ts']);
    expect(screen.getByRole('button', { name: /Uncommitted/ }).textContent).toContain('(2)');
    expect(row('u2.ts').title).toBe('Modified by: Alpha, Beta');
    expect(within(row('u2.ts')).getByText('2 agents')).toBeTruthy();
    expect(row('src/c1.ts').className).toContain('opacity-60');
    expect(within(row('src/c2.ts')).getByText('A')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Commit changes' }).title).toBe('Commit 2 uncommitted files');
  });

  it('filters, collapses sections and says when nothing matches', async () => {
    render(<DiffPanel />);
    await settle();
    const filter = screen.getByPlaceholderText('Filter files...');
    fireEvent.change(filter, { target: { value: 'SRC/' } });
    expect(rowPaths()).toEqual(['src/u1.ts', 'src/c1.ts', 'src/c2.ts']);
    fireEvent.click(screen.getByRole('button', { name: /Committed/ }));
    expect(rowPaths()).toEqual(['src/u1.ts']);
    fireEvent.change(filter, { target: { value: 'nothing' } });
    expect(screen.getByText('No files match filter')).toBeTruthy();
  });

  it('a plain click selects and opens; Ctrl adds; Shift selects the range across both sections', async () => {
    const events = recordWindowEvents('vorn:open-diff-viewer');
    render(<DiffPanel />);
    await settle();
    fireEvent.click(row('src/c1.ts'));
    expect(events.seen).toEqual([{ name: 'vorn:open-diff-viewer', detail: { agentId: 'a1', filePath: 'src/c1.ts' } }]);
    fireEvent.click(row('src/c2.ts'), { shiftKey: true });
    // The diff's order: u1, c1, u2, c2.
    expect(new Set(selectedPaths())).toEqual(new Set(['src/c1.ts', 'u2.ts', 'src/c2.ts']));
    fireEvent.click(row('src/u1.ts'), { ctrlKey: true });
    expect(selectedPaths()).toHaveLength(4);
    expect(events.seen).toHaveLength(1);
    fireEvent.click(screen.getByRole('listbox'));
    expect(selectedPaths()).toEqual([]);
    events.stop();
  });

  it('works from the keyboard: arrows wrap, Space selects, Ctrl+A takes the filtered files, Enter opens', async () => {
    const events = recordWindowEvents('vorn:open-diff-viewer');
    render(<DiffPanel />);
    await settle();
    const list = screen.getByRole('listbox');
    fireEvent.keyDown(list, { key: 'ArrowUp' });
    expect(list.getAttribute('aria-activedescendant')).toBe(row('src/c2.ts').id);
    fireEvent.keyDown(list, { key: 'ArrowDown' });
    expect(list.getAttribute('aria-activedescendant')).toBe(row('src/u1.ts').id);
    fireEvent.keyDown(list, { key: ' ' });
    expect(selectedPaths()).toEqual(['src/u1.ts']);
    fireEvent.keyDown(list, { key: 'End' });
    fireEvent.keyDown(list, { key: 'Enter' });
    expect(events.seen[0].detail).toEqual({ agentId: 'a1', filePath: 'src/c2.ts' });
    fireEvent.change(screen.getByPlaceholderText('Filter files...'), { target: { value: 'src' } });
    fireEvent.keyDown(list, { key: 'a', ctrlKey: true });
    expect(new Set(selectedPaths())).toEqual(new Set(['src/u1.ts', 'src/c1.ts', 'src/c2.ts']));
    events.stop();
  });

  it('the context menu commits the selected files through the commit dialog', async () => {
    memoryTransport.answer('generate_commit_message', () => null);
    render(<DiffPanel />);
    await settle();
    fireEvent.click(row('src/u1.ts'));
    fireEvent.click(row('u2.ts'), { ctrlKey: true });
    fireEvent.contextMenu(row('u2.ts'));
    fireEvent.click(screen.getByText('Commit 2 files...'));
    await settle();
    expect(screen.getByRole('dialog', { name: 'Commit 2 Files' })).toBeTruthy();
    expect(memoryTransport.callsOf('generate_commit_message')[0].args).toEqual({
      agentId: 'a1',
      files: ['src/u1.ts', 'u2.ts'],
    });
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    // The menu key opens the same menu on the focused row.
    const list = screen.getByRole('listbox');
    fireEvent.keyDown(list, { key: 'ArrowDown' });
    fireEvent.keyDown(list, { key: 'F10', shiftKey: true });
    expect(screen.getByText('Copy file path')).toBeTruthy();
  });

  it('a refreshing note replaces the list until the refresh answers', async () => {
    memoryTransport.answer('generate_commit_message', () => null);
    memoryTransport.answer('commit_changes', () => ({ hash: 'h', message: 'm', files_changed: 2 }));
    render(<DiffPanel />);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Commit changes' }));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Write your own' }));
    fireEvent.change(screen.getByLabelText('Commit message'), { target: { value: 'm' } });
    fireEvent.click(screen.getByRole('button', { name: 'Commit' }));
    await settle();
    expect(screen.getByText('Committed 2 files')).toBeTruthy();
    expect(screen.getByText('Refreshing...')).toBeTruthy();
    act(() => window.dispatchEvent(new CustomEvent('vorn:diff-refresh-complete')));
    expect(screen.queryByText('Refreshing...')).toBeNull();
  });
});

describe('tabs', () => {
  it('a free agent shows "No changes yet", a disabled Commit and a disabled Branch tab', async () => {
    resetWith([agentInfo({ id: 'f1' })]);
    act(() => useAgentStore.getState().selectAgent('f1'));
    answerLoads([]);
    render(<DiffPanel />);
    await settle();
    expect(screen.getByText("Your agent hasn't modified any files.")).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Commit changes' }) as HTMLButtonElement).disabled).toBe(true);
    const branch = screen.getByRole('tab', { name: 'Branch' }) as HTMLButtonElement;
    expect(branch.disabled).toBe(true);
    expect(branch.title).toBe('Select a workspace agent to view branch');
  });

  it('arrow keys move between the tabs; another agent returns to "Changes"', async () => {
    resetWith([workspaceAgent('a1'), workspaceAgent('a2')]);
    act(() => useAgentStore.getState().selectAgent('a1'));
    answerLoads([diffOf('a1', [['x', 1, 0]])]);
    memoryTransport.answer('get_default_branch', () => 'main');
    memoryTransport.answer('get_branch_status', () => ({
      ahead: 0,
      behind: 0,
      local_branch: 'main',
      remote_branch: null,
      has_remote: false,
    }));
    memoryTransport.answer('get_branch_commits', () => ({ ahead: [], behind: [] }));
    render(<DiffPanel />);
    await settle();
    fireEvent.keyDown(screen.getByRole('tab', { name: 'Changes' }), { key: 'ArrowRight' });
    await settle();
    expect(screen.getByRole('tab', { name: 'Branch' }).getAttribute('aria-selected')).toBe('true');
    expect(document.activeElement).toBe(screen.getByRole('tab', { name: 'Branch' }));
    expect(screen.getByRole('toolbar', { name: 'Branch actions' })).toBeTruthy();
    act(() => useAgentStore.getState().selectAgent('a2'));
    expect(screen.getByRole('tab', { name: 'Changes' }).getAttribute('aria-selected')).toBe('true');
  });

  it('"Focus Source Control" puts the keyboard on the open tab; other panels\' focus requests do not', async () => {
    resetWith([workspaceAgent('a1')]);
    act(() => useAgentStore.getState().selectAgent('a1'));
    answerLoads([diffOf('a1', [['x', 1, 0]])]);
    render(<DiffPanel />);
    await settle();
    const focusRequest = async (type: string) => {
      (document.activeElement as HTMLElement | null)?.blur();
      act(() => void window.dispatchEvent(new CustomEvent('vorn:focus-panel', { detail: { type } })));
      await act(() => new Promise((resolve) => window.requestAnimationFrame(() => resolve(undefined))));
    };
    await focusRequest('chat');
    expect(document.activeElement).toBe(document.body);
    await focusRequest('diff');
    expect(document.activeElement).toBe(screen.getByRole('tab', { name: 'Changes' }));
  });
});

it('findOverlappingFiles lists each agent once per path, in order of appearance', () => {
  const results = [record('a', [change('p'), change('q')]), record('b', [change('p')]), record('a', [change('p')])];
  expect(findOverlappingFiles(results)).toEqual([{ path: 'p', agent_ids: ['a', 'b'] }]);
});
