// The toolbar's auto-commit and the merge and pull-request dialogs it opens: what each way out of
// a dialog leaves behind in the repository.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryTransport } from '../../bridge/transport';
import { useAgentStore } from '../../stores/agentStore';
import { useToastStore } from '../../stores/toastStore';
import { agentInfo, workspaceAgent } from '../../test/agentFixtures';
import { resetWith } from '../../test/panelFixtures';
import type { AgentInfo } from '../../types/agent';
import { GitActions } from './GitActions';
import { MergeDialog, mergeConflictTitle } from './MergeDialog';
import { prCreatedText } from './PrForm';
import { PullRequestDialog } from './PullRequestDialog';
import { commandsCalled, deferred, emitAgentEvent, recordWindowEvents, settle } from '../../test/scmTestSupport';

const CONFLICTS = [
  { file_path: 'src/a.ts', conflict_type: 'BothModified' as const },
  { file_path: 'src/b.ts', conflict_type: 'DeletedByThem' as const },
];

function setUp(overrides: Partial<AgentInfo> = {}) {
  resetWith([workspaceAgent('a1', overrides)]);
  memoryTransport.answer('generate_merge_message', () => null);
  memoryTransport.answer('generate_pr_description', () => null);
  memoryTransport.answer('commit_changes', () => ({ hash: 'wip1234', message: 'wip', files_changed: 2 }));
  memoryTransport.answer('undo_last_commit', () => null);
  memoryTransport.answer('abort_merge', () => null);
}

beforeEach(() => setUp());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

async function openMerge(uncommitted = 2) {
  render(<GitActions agentId="a1" hasChanges uncommittedCount={uncommitted} />);
  fireEvent.click(button('Merge to main'));
  await settle();
}

async function writeMergeMessage(text = 'Squash it') {
  emitAgentEvent('a1', { type: 'MergeMessageGenerated', message: text });
  await settle();
}

describe('toolbar', () => {
  it.each<[string, Partial<AgentInfo>, number, boolean, boolean, boolean]>([
    ['uncommitted work', {}, 2, true, true, true],
    ['all committed', {}, 0, false, true, true],
    ['a pull request already open', { git_status: 'PrCreated' }, 1, true, false, false],
    ['conflicted', { git_status: 'Conflicted' }, 1, true, false, false],
  ])('%s: commit %s, merge and PR enabled as expected', (_name, overrides, uncommitted, commit, merge, pr) => {
    setUp(overrides);
    render(<GitActions agentId="a1" hasChanges uncommittedCount={uncommitted} />);
    expect(button('Commit changes').disabled).toBe(!commit);
    expect(button('Merge to main').disabled).toBe(!merge);
    expect(button('Create pull request').disabled).toBe(!pr);
  });

  it('a free agent has only a disabled Commit', () => {
    resetWith([agentInfo({ id: 'f1' })]);
    render(<GitActions agentId="f1" hasChanges={false} />);
    expect(button('Commit changes').disabled).toBe(true);
    expect(screen.queryByRole('button', { name: /Merge/ })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Create pull request' })).toBeNull();
  });

  it('tooltips name the count and the source branch', () => {
    render(<GitActions agentId="a1" hasChanges uncommittedCount={1} />);
    expect(button('Commit changes').title).toBe('Commit 1 uncommitted file');
    expect(button('Merge to main').title).toBe('Merge to main');
  });
});

describe('what the toolbar tells', () => {
  it.each<[string, Partial<AgentInfo>, boolean, number, string, string]>([
    ['no changes', {}, false, 0, 'The agent has no changes yet', 'No uncommitted changes'],
    ['merged', { git_status: 'Merged' }, true, 0, 'Already merged into main', 'No uncommitted changes'],
    [
      'a pull request open',
      { git_status: 'PrCreated' },
      true,
      0,
      'A pull request is already open for this agent',
      'No uncommitted changes',
    ],
    [
      'conflicted',
      { git_status: 'Conflicted' },
      true,
      1,
      'The merge stopped on conflicts; resolve or abort it first',
      'Commit 1 uncommitted file',
    ],
  ])('disabled Merge and PR say why: %s', (_name, overrides, hasChanges, uncommitted, why, commitTitle) => {
    setUp(overrides);
    render(<GitActions agentId="a1" hasChanges={hasChanges} uncommittedCount={uncommitted} />);
    expect(button('Merge to main').disabled).toBe(true);
    expect(button('Merge to main').title).toBe(why);
    expect(button('Create pull request').title).toBe(why);
    expect(button('Commit changes').title).toBe(commitTitle);
  });

  it("the pull request's address stays on the agent as a link", () => {
    setUp({ git_status: 'PrCreated', pr_url: 'https://github.com/o/r/pull/7' });
    render(<GitActions agentId="a1" hasChanges uncommittedCount={0} />);
    const link = screen.getByRole('link', { name: 'https://github.com/o/r/pull/7' }) as HTMLAnchorElement;
    expect(link.getAttribute('href')).toBe('https://github.com/o/r/pull/7');
  });

  it('a failed merge and a stopped one are told in the status bar', async () => {
    memoryTransport.answer('merge_agent', () => ({
      success: false,
      commit_hash: null,
      conflicts: null,
      error: 'fatal: bad',
    }));
    await openMerge(0);
    await writeMergeMessage();
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Enter', ctrlKey: true });
    await settle();
    expect(useAgentStore.getState().statusMessage).toBe('Merge failed: fatal: bad');
    cleanup();
    memoryTransport.answer('merge_agent', () => ({
      success: false,
      commit_hash: null,
      conflicts: CONFLICTS,
      error: null,
    }));
    await openMerge(0);
    await writeMergeMessage();
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Enter', ctrlKey: true });
    await settle();
    expect(useAgentStore.getState().statusMessage).toBe('Merge stopped on 2 conflicted files');
  });
});

describe('auto-commit before merge', () => {
  it('commits "wip" with everything, then opens the dialog with that hash', async () => {
    const events = recordWindowEvents('vorn:diff-refresh');
    await openMerge();
    expect(memoryTransport.callsOf('commit_changes')[0].args).toEqual({ agentId: 'a1', message: 'wip', files: null });
    expect(screen.getByRole('dialog', { name: 'Merge into main' })).toBeTruthy();
    expect(events.seen).toHaveLength(1);
    // Leaving the dialog takes the auto-commit back.
    fireEvent.click(button('Cancel'));
    await settle();
    expect(memoryTransport.callsOf('undo_last_commit')[0].args).toEqual({ agentId: 'a1', expectedHash: 'wip1234' });
    events.stop();
  });

  it('with nothing uncommitted there is no auto-commit and nothing to take back', async () => {
    await openMerge(0);
    expect(memoryTransport.callsOf('commit_changes')).toHaveLength(0);
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(memoryTransport.callsOf('undo_last_commit')).toHaveLength(0);
  });

  it.each([
    ['Merge to main', 'Merge Failed'],
    ['Create pull request', 'PR Failed'],
  ])('a failed auto-commit (%s) shows "%s" and opens nothing', async (name, title) => {
    memoryTransport.answer('commit_changes', () => Promise.reject('Git index locked: x'));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<GitActions agentId="a1" hasChanges uncommittedCount={1} />);
    fireEvent.click(button(name));
    await settle();
    expect(screen.getByRole('dialog', { name: title }).textContent).toContain(
      'Auto-commit failed. Please commit your changes manually first.',
    );
    expect(memoryTransport.callsOf('generate_merge_message')).toHaveLength(0);
  });
});

describe('merge dialog', () => {
  it('merges by squash with the trimmed message and keeps the auto-commit', async () => {
    memoryTransport.answer('merge_agent', () => ({ success: true, commit_hash: 'm1', conflicts: null, error: null }));
    const onRefreshing = vi.fn();
    render(<GitActions agentId="a1" hasChanges uncommittedCount={1} onRefreshing={onRefreshing} />);
    fireEvent.click(button('Merge to main'));
    await settle();
    await writeMergeMessage('  Add the parser \n');
    fireEvent.click(button('Merge'));
    await settle();
    expect(memoryTransport.callsOf('merge_agent')[0].args).toEqual({
      agentId: 'a1',
      strategy: 'Squash',
      message: 'Add the parser',
    });
    expect(onRefreshing).toHaveBeenCalledWith('Merged into main');
    expect(useAgentStore.getState().statusMessage).toBe('Merged into main');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(memoryTransport.callsOf('undo_last_commit')).toHaveLength(0);
    expect(memoryTransport.callsOf('abort_merge')).toHaveLength(0);
  });

  it('a merge that went through but could not put the user’s changes back says so', async () => {
    memoryTransport.answer('merge_agent', () => ({
      success: true,
      commit_hash: 'm1',
      conflicts: null,
      error: 'stash pop failed',
    }));
    await openMerge();
    await writeMergeMessage();
    fireEvent.click(button('Merge'));
    await settle();
    expect(useToastStore.getState().toasts.map((toast) => toast.message)).toEqual(['stash pop failed']);
    expect(useAgentStore.getState().statusMessage).toBe('Merged into main');
  });

  it.each([
    [
      'a failure text',
      { success: false, commit_hash: null, conflicts: null, error: 'Branch not found: gone' },
      'Branch not found: gone',
    ],
    ['no text', { success: false, commit_hash: null, conflicts: null, error: null }, 'Merge failed'],
    ['a refusal', 'Source branch not set', 'Source branch not set'],
  ])(
    'a merge that fails with %s closes, shows "Merge Failed" and takes the auto-commit back',
    async (_name, answer, text) => {
      memoryTransport.answer('merge_agent', () => (typeof answer === 'string' ? Promise.reject(answer) : answer));
      await openMerge();
      await writeMergeMessage();
      fireEvent.click(button('Merge'));
      await settle();
      expect(screen.getByRole('dialog', { name: 'Merge Failed' }).textContent).toContain(text);
      expect(memoryTransport.callsOf('undo_last_commit')).toHaveLength(1);
      expect(memoryTransport.callsOf('abort_merge')).toHaveLength(0);
    },
  );

  it('conflicts turn the dialog into the list; closing aborts, then undoes, then refreshes', async () => {
    memoryTransport.answer('merge_agent', () => ({
      success: false,
      commit_hash: null,
      conflicts: CONFLICTS,
      error: null,
    }));
    memoryTransport.answer('get_merge_state', () => ({ in_progress: true, fingerprint: 'untouched' }));
    await openMerge();
    await writeMergeMessage();
    fireEvent.click(button('Merge'));
    await settle();
    expect(screen.getByRole('dialog', { name: 'Merge Conflicts (2 files)' })).toBeTruthy();
    // The message box went away with the keyboard in it; the keyboard stays in the dialog.
    expect(document.activeElement).toBe(button('Close'));
    expect(screen.getByText('both modified')).toBeTruthy();
    expect(screen.getByText('deleted by them')).toBeTruthy();
    memoryTransport.calls.length = 0;
    const events = recordWindowEvents('vorn:diff-refresh');
    fireEvent.click(button('Close'));
    await settle();
    expect(commandsCalled()).toEqual(['get_merge_state', 'abort_merge', 'undo_last_commit']);
    expect(useAgentStore.getState().statusMessage).toBe('Merge aborted; your edits were restored');
    expect(events.seen).toHaveLength(1);
    events.stop();
  });

  it('closing keeps a merge someone began to resolve, with its auto-commit; the panel offers its abort', async () => {
    let fingerprint = 'as shown';
    memoryTransport.answer('merge_agent', () => ({
      success: false,
      commit_hash: null,
      conflicts: CONFLICTS,
      error: null,
    }));
    memoryTransport.answer('get_merge_state', () => ({ in_progress: true, fingerprint }));
    await openMerge();
    await writeMergeMessage();
    fireEvent.click(button('Merge'));
    await settle();
    fingerprint = 'a conflicted file was edited';
    memoryTransport.calls.length = 0;
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    await settle();
    expect(commandsCalled()).toEqual(['get_merge_state']);
    expect(screen.queryByRole('dialog')).toBeNull();

    // The agent is Conflicted: the panel says the merge is in progress and can abort it.
    act(() => useAgentStore.getState().updateAgent(workspaceAgent('a1', { git_status: 'Conflicted' })));
    expect(screen.getByText('Merge into main in progress')).toBeTruthy();
    memoryTransport.calls.length = 0;
    fireEvent.click(button('Abort Merge'));
    await settle();
    expect(commandsCalled()).toEqual(['abort_merge']);
    expect(useAgentStore.getState().statusMessage).toBe('Merge aborted; your edits were restored');
  });

  it('an edit made before the dialog could read the merge keeps it: the state is the one the merge stopped in', async () => {
    memoryTransport.answer('merge_agent', () => ({
      success: false,
      commit_hash: null,
      conflicts: CONFLICTS,
      error: null,
      fingerprint: 'as the merge stopped',
    }));
    // The user was quicker than any later read: every read already sees the edit.
    memoryTransport.answer('get_merge_state', () => ({
      in_progress: true,
      fingerprint: 'a conflicted file was edited',
    }));
    await openMerge();
    await writeMergeMessage();
    fireEvent.click(button('Merge'));
    await settle();
    memoryTransport.calls.length = 0;
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    await settle();
    expect(commandsCalled()).toEqual(['get_merge_state']);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('"Resolve with Agent" selects the new agent and leaves the merge and the auto-commit', async () => {
    memoryTransport.answer('merge_agent', () => ({
      success: false,
      commit_hash: null,
      conflicts: CONFLICTS,
      error: null,
    }));
    memoryTransport.answer('resolve_conflicts_with_agent', () => agentInfo({ id: 'm9', name: 'Merge Agent' }));
    await openMerge();
    await writeMergeMessage();
    fireEvent.click(button('Merge'));
    await settle();
    fireEvent.click(button('Resolve with Agent'));
    await settle();
    expect(useAgentStore.getState().selectedAgentId).toBe('m9');
    expect(useAgentStore.getState().statusMessage).toBe('Merge Agent is resolving the conflicts');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(memoryTransport.callsOf('abort_merge')).toHaveLength(0);
    expect(memoryTransport.callsOf('undo_last_commit')).toHaveLength(0);
  });

  it('"Abort Merge" aborts once, closes and takes the auto-commit back; a refused abort stays', async () => {
    memoryTransport.answer('merge_agent', () => ({
      success: false,
      commit_hash: null,
      conflicts: CONFLICTS.slice(0, 1),
      error: null,
    }));
    memoryTransport.answer('abort_merge', () => Promise.reject('Git index locked: busy'));
    await openMerge();
    await writeMergeMessage();
    fireEvent.click(button('Merge'));
    await settle();
    expect(screen.getByRole('dialog', { name: mergeConflictTitle(1) })).toBeTruthy();
    fireEvent.click(button('Abort Merge'));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('Git index locked: busy');
    memoryTransport.answer('abort_merge', () => null);
    memoryTransport.calls.length = 0;
    fireEvent.click(button('Abort Merge'));
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(commandsCalled()).toEqual(['abort_merge', 'undo_last_commit']);
  });

  it('a dialog closed while its merge runs waits for the merge: a merged agent keeps its commit', async () => {
    const answer = deferred<unknown>();
    memoryTransport.answer('merge_agent', () => answer.promise);
    await openMerge();
    await writeMergeMessage();
    fireEvent.click(button('Merge'));
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    await settle();
    answer.resolve({ success: true, commit_hash: 'm1', conflicts: null, error: null });
    await settle();
    expect(memoryTransport.callsOf('undo_last_commit')).toHaveLength(0);
  });

  it('the removal of the agent closes the dialog', async () => {
    await openMerge();
    act(() => memoryTransport.emit('agent-removed', { agent_id: 'a1' }));
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    [1, 'Merge Conflicts (1 file)'],
    [2, 'Merge Conflicts (2 files)'],
    [0, 'Merge Conflicts (0 files)'],
  ])('conflict title for %i', (count, title) => expect(mergeConflictTitle(count)).toBe(title));

  it('Merge stays disabled while the message is blank', async () => {
    render(<MergeDialog agentId="a1" sourceBranch="dev" autoCommitHash={null} onClose={() => {}} />);
    await settle();
    fireEvent.click(button('Write your own'));
    expect(button('Merge').disabled).toBe(true);
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Enter', ctrlKey: true });
    await settle();
    expect(memoryTransport.callsOf('merge_agent')).toHaveLength(0);
    expect(screen.getByText('Merge into dev')).toBeTruthy();
  });
});

describe('pull-request dialog', () => {
  async function openPr(onClose = vi.fn()) {
    render(<PullRequestDialog agentId="a1" autoCommitHash="wip1234" onClose={onClose} />);
    await settle();
    return onClose;
  }
  const title = () => screen.getByLabelText('Title') as HTMLInputElement;
  const description = () => screen.getByLabelText('Description') as HTMLTextAreaElement;

  it('splits the generated text and sends an empty description as null', async () => {
    memoryTransport.answer('create_pr', () => ({
      success: true,
      url: 'https://h/pr/7',
      number: 7,
      title: 't',
      error: null,
    }));
    const onClose = await openPr();
    emitAgentEvent('a1', { type: 'PrDescriptionGenerated', message: 'Add parser\n\nIt parses.' });
    expect(title().value).toBe('Add parser');
    expect(description().value).toBe('It parses.');
    fireEvent.change(description(), { target: { value: '  ' } });
    fireEvent.click(button('Create PR'));
    await settle();
    expect(memoryTransport.callsOf('create_pr')[0].args).toEqual({ agentId: 'a1', title: 'Add parser', body: null });
    expect(useAgentStore.getState().statusMessage).toBe('PR created: https://h/pr/7');
    expect(onClose).toHaveBeenCalled();
  });

  it.each([
    [{ success: false, url: null, number: null, title: null, error: 'gh says no' }, 'gh says no'],
    [{ success: false, url: null, number: null, title: null, error: null }, 'PR creation failed'],
    ['Push rejected: ! [rejected] non-fast-forward', 'Push rejected: ! [rejected] non-fast-forward'],
  ])('a failure stays in the dialog: %j', async (answer, text) => {
    memoryTransport.answer('create_pr', () => (typeof answer === 'string' ? Promise.reject(answer) : answer));
    const onClose = await openPr();
    fireEvent.click(button('Write your own'));
    fireEvent.change(title(), { target: { value: 'T' } });
    fireEvent.keyDown(title(), { key: 'Enter', ctrlKey: true });
    await settle();
    expect(screen.getByRole('alert').textContent).toBe(text);
    expect(onClose).not.toHaveBeenCalled();
  });

  it('leaving without a pull request undoes the auto-commit; after one it does not', async () => {
    const { unmount } = render(<PullRequestDialog agentId="a1" autoCommitHash="wip1234" onClose={() => {}} />);
    await settle();
    unmount();
    await settle();
    expect(memoryTransport.callsOf('undo_last_commit')).toHaveLength(1);

    memoryTransport.calls.length = 0;
    memoryTransport.answer('create_pr', () => ({ success: true, url: null, number: null, title: 't', error: null }));
    let close = () => {};
    const view = render(<PullRequestDialog agentId="a1" autoCommitHash="wip1234" onClose={() => close()} />);
    close = () => view.unmount();
    await settle();
    fireEvent.click(button('Write your own'));
    fireEvent.change(title(), { target: { value: 'T' } });
    fireEvent.click(button('Create PR'));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await settle();
    expect(memoryTransport.callsOf('undo_last_commit')).toHaveLength(0);
    expect(useAgentStore.getState().statusMessage).toBe('Pull request created');
  });

  it.each([
    ['https://x/1', 'PR created: https://x/1'],
    ['', 'Pull request created'],
    [null, 'Pull request created'],
  ])('status text for url %j', (url, text) => expect(prCreatedText(url)).toBe(text));
});
