// The branch view: loading the commits, push and pull with their guards and texts, the pull's
// conflict dialog and the workspace pull-request dialog.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryTransport } from '../../../bridge/transport';
import { useAgentStore } from '../../../stores/agentStore';
import { agentInfo, workspaceAgent } from '../../../test/agentFixtures';
import { answerDialogs, resetWith } from '../../../test/panelFixtures';
import type { AgentInfo, StoreAgent } from '../../../types/agent';
import type { BranchStatus, CommitInfo } from '../../../types/git';
import { deferred, emitAgentEvent, recordWindowEvents, settle } from '../../../test/scmTestSupport';
import { useDialogStore } from '../../../stores/dialogStore';
import { DialogHost } from '../../../ui/dialogs/DialogHost';
import { BranchView } from './BranchView';
import { formatCommitAge } from './formatCommitAge';
import { NON_FAST_FORWARD_TEXT } from './useBranchActions';
import { pickTarget } from './WorkspacePrDialog';

function commit(hash: string, overrides: Partial<CommitInfo> = {}): CommitInfo {
  return {
    hash,
    short_hash: hash.slice(0, 7),
    message: `subject ${hash}`,
    body: '',
    author: 'me',
    timestamp: 0,
    ...overrides,
  };
}

function status(overrides: Partial<BranchStatus> = {}): BranchStatus {
  return {
    ahead: 1,
    behind: 0,
    local_branch: 'feature',
    remote_branch: 'origin/feature',
    has_remote: true,
    ...overrides,
  };
}

let agent: StoreAgent;

function setUp(overrides: Partial<AgentInfo> = {}, branchStatus: BranchStatus = status()) {
  [agent] = resetWith([workspaceAgent('a1', { workspace_path: '/home/u/repo', ...overrides })]);
  memoryTransport.answer('get_default_branch', () => 'main');
  memoryTransport.answer('get_branch_status', () => branchStatus);
  memoryTransport.answer('get_branch_commits', () => ({ ahead: [commit('aaaaaaaa1')], behind: [commit('bbbbbbbb2')] }));
}

beforeEach(() => setUp());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

async function show() {
  render(<BranchView agent={agent} />);
  await settle();
}

describe('commits', () => {
  it('shows the ahead group open and the behind group closed, and opens a commit to its files', async () => {
    memoryTransport.answer('get_commit_files', () => [
      { path: 'src/x.ts', insertions: 1, deletions: 0, status: 'Added', committed: true },
    ]);
    const events = recordWindowEvents('vorn:open-diff-viewer');
    await show();
    expect(memoryTransport.callsOf('get_branch_commits')[0].args).toEqual({
      workspacePath: '/home/u/repo',
      targetBranch: 'main',
    });
    expect(screen.getByRole('group', { name: '1 commits ahead' })).toBeTruthy();
    expect(screen.getByText('subject aaaaaaaa1')).toBeTruthy();
    expect(screen.queryByText('subject bbbbbbbb2')).toBeNull();
    const item = screen.getByRole('treeitem', { name: /aaaaaaa/ });
    fireEvent.keyDown(item, { key: 'ArrowRight' });
    await settle();
    fireEvent.click(screen.getByText('x.ts'));
    expect(events.seen[0].detail).toEqual({
      commitDiff: { workspacePath: '/home/u/repo', commitHash: 'aaaaaaaa1' },
      filePath: 'src/x.ts',
    });
    // Closing and opening again uses the cached list.
    fireEvent.keyDown(item, { key: 'ArrowLeft' });
    fireEvent.keyDown(item, { key: 'Enter' });
    await settle();
    expect(memoryTransport.callsOf('get_commit_files')).toHaveLength(1);
    events.stop();
  });

  it('a failed file list offers Retry', async () => {
    memoryTransport.answer('get_commit_files', () => Promise.reject('bad object'));
    await show();
    fireEvent.click(screen.getByText('subject aaaaaaaa1'));
    await settle();
    expect(screen.getByText('Failed to load files')).toBeTruthy();
    memoryTransport.answer('get_commit_files', () => []);
    fireEvent.click(button('Retry'));
    await settle();
    expect(screen.getByText('No files changed')).toBeTruthy();
  });

  it('drops the answer of an older request', async () => {
    const first = deferred<unknown>();
    const second = deferred<unknown>();
    const answers = [first, second];
    memoryTransport.answer('get_branch_commits', () => answers.shift()!.promise);
    await show();
    act(() => window.dispatchEvent(new CustomEvent('vorn:diff-refresh')));
    await settle();
    second.resolve({ ahead: [commit('new0000001')], behind: [] });
    await settle();
    first.resolve({ ahead: [commit('old0000001')], behind: [] });
    await settle();
    expect(screen.getByText('subject new0000001')).toBeTruthy();
    expect(screen.queryByText('subject old0000001')).toBeNull();
  });

  it('fetches nothing until a base branch is known', async () => {
    setUp({ source_branch: null });
    const branch = deferred<string>();
    memoryTransport.answer('get_default_branch', () => branch.promise);
    await show();
    expect(memoryTransport.callsOf('get_branch_commits')).toHaveLength(0);
    branch.resolve('trunk');
    await settle();
    expect(memoryTransport.callsOf('get_branch_commits')[0].args.targetBranch).toBe('trunk');
  });

  it('a failed load shows its text with Retry; an empty one says the branch is up to date', async () => {
    memoryTransport.answer('get_branch_commits', () => Promise.reject('No remote configured: none'));
    await show();
    expect(screen.getByText('Could not load branch commits')).toBeTruthy();
    expect(screen.getByText('No remote configured: none')).toBeTruthy();
    memoryTransport.answer('get_branch_commits', () => ({ ahead: [], behind: [] }));
    fireEvent.click(button('Retry'));
    await settle();
    expect(screen.getByText('Up to date with remote')).toBeTruthy();
    expect(screen.getByText('main matches its remote')).toBeTruthy();
  });

  it('shows a commit body after hovering 400 ms, and none for a blank body', async () => {
    vi.useFakeTimers();
    memoryTransport.answer('get_branch_commits', () => ({
      ahead: [commit('aaaaaaaa1', { body: 'The details' }), commit('cccccccc3', { body: '  ' })],
      behind: [],
    }));
    await show();
    fireEvent.mouseEnter(screen.getByText('subject aaaaaaaa1'));
    act(() => vi.advanceTimersByTime(399));
    expect(screen.queryByRole('tooltip')).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByRole('tooltip').textContent).toBe('The details');
    fireEvent.mouseLeave(screen.getByText('subject aaaaaaaa1'));
    expect(screen.queryByRole('tooltip')).toBeNull();
    // The keyboard focus shows it the same way.
    fireEvent.focus(screen.getByRole('treeitem', { name: /aaaaaaa/ }));
    act(() => vi.advanceTimersByTime(400));
    expect(screen.getByRole('tooltip').textContent).toBe('The details');
    fireEvent.blur(screen.getByRole('treeitem', { name: /aaaaaaa/ }));
    fireEvent.mouseEnter(screen.getByText('subject cccccccc3'));
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.queryByRole('tooltip')).toBeNull();
  });
});

describe('push and pull', () => {
  it.each([
    ['master', true],
    ['main', true],
    ['mainline', false],
    // The repository's default branch (here "trunk") is protected like main.
    ['trunk', true],
    ['develop', false],
  ])('pushing from %s asks first: %s', async (branch, asks) => {
    setUp({}, status({ local_branch: branch }));
    memoryTransport.answer('get_default_branch', () => 'trunk');
    memoryTransport.answer('push_branch', () => ({ success: true, remote: 'origin', branch, error: null }));
    const dialogs = answerDialogs([false]);
    await show();
    fireEvent.click(button('Push'));
    await settle();
    dialogs.stop();
    expect(dialogs.asked.map((dialog) => dialog.title)).toEqual(asks ? ['Protected Branch'] : []);
    if (asks) expect(dialogs.asked[0].message).toBe(`You're about to push directly to ${branch}. Are you sure?`);
    expect(memoryTransport.callsOf('push_branch')).toHaveLength(asks ? 0 : 1);
  });

  it('the protected-branch question starts on Cancel: Enter backs out and nothing is pushed', async () => {
    setUp({}, status({ local_branch: 'main' }));
    render(
      <>
        <BranchView agent={agent} />
        <DialogHost />
      </>,
    );
    await settle();
    fireEvent.click(button('Push'));
    await settle();
    expect(useDialogStore.getState().current?.focused).toBe('cancel');
    expect(document.activeElement?.textContent).toBe('Cancel');
    fireEvent.click(document.activeElement as HTMLElement);
    await settle();
    expect(useDialogStore.getState().current).toBeNull();
    expect(memoryTransport.callsOf('push_branch')).toHaveLength(0);
  });

  it('pushes the workspace once, shows progress in place, then the notice', async () => {
    const answer = deferred<unknown>();
    memoryTransport.answer('push_branch', () => answer.promise);
    await show();
    fireEvent.click(button('Push'));
    fireEvent.click(button('Push'));
    fireEvent.click(button('Pull'));
    await settle();
    expect(memoryTransport.callsOf('push_branch')).toEqual([
      { command: 'push_branch', args: { workspacePath: '/home/u/repo', branch: null, remote: null } },
    ]);
    expect(memoryTransport.callsOf('pull_branch')).toHaveLength(0);
    expect(screen.getByText('Pushing...')).toBeTruthy();
    answer.resolve({ success: true, remote: 'origin', branch: 'feature', error: null });
    await settle();
    expect(screen.getByRole('status').textContent).toContain('Pushed to origin');
    expect(useAgentStore.getState().statusMessage).toBe('Pushed to origin');
    act(() => window.dispatchEvent(new CustomEvent('vorn:diff-refresh-complete')));
    expect(screen.getByRole('toolbar', { name: 'Branch actions' })).toBeTruthy();
  });

  it.each([
    [' ! [rejected] feature -> feature (non-fast-forward)', NON_FAST_FORWARD_TEXT, true],
    ['fatal: could not read from remote', 'fatal: could not read from remote', false],
    ['', 'Push failed', false],
  ])('a refused push (%j) reads "%s" and keeps git’s text', async (error, text, detail) => {
    memoryTransport.answer('push_branch', () => ({ success: false, remote: 'origin', branch: 'feature', error }));
    await show();
    fireEvent.click(button('Push'));
    await settle();
    expect(useAgentStore.getState().statusMessage).toBe(text);
    const alert = screen.getByRole('alert');
    expect(alert.textContent).toContain(text);
    if (detail) expect(alert.textContent).toContain('(non-fast-forward)');
  });

  it('a pull with conflicts opens the conflict dialog and says so in the status bar', async () => {
    memoryTransport.answer('pull_branch', () => ({
      success: false,
      conflicts: [{ file_path: 'a.txt', conflict_type: 'BothModified' }],
      error: null,
    }));
    memoryTransport.answer('abort_pull', () => null);
    await show();
    fireEvent.click(button('Pull'));
    await settle();
    expect(useAgentStore.getState().statusMessage).toBe('Pull stopped on 1 conflicted file');
    expect(screen.getByRole('dialog', { name: 'Pull Conflicts (1 file)' })).toBeTruthy();
    // The keyboard leaves the Pull button behind the dialog for the dialog's close button.
    expect(document.activeElement).toBe(button('Close'));
    fireEvent.click(button('Abort pull'));
    await settle();
    expect(memoryTransport.callsOf('abort_pull')[0].args).toEqual({ workspacePath: '/home/u/repo' });
    expect(useAgentStore.getState().statusMessage).toBe('Pull aborted');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('the conflict dialog hands the pull to a new agent and selects it; a refusal stays', async () => {
    memoryTransport.answer('pull_branch', () => ({
      success: false,
      conflicts: [
        { file_path: 'a.txt', conflict_type: 'BothModified' },
        { file_path: 'b.txt', conflict_type: 'AddedByBoth' },
      ],
      error: null,
    }));
    memoryTransport.answer('resolve_pull_conflicts', () => Promise.reject('Agent binary not found: claude'));
    await show();
    fireEvent.click(button('Pull'));
    await settle();
    expect(screen.getByRole('dialog', { name: 'Pull Conflicts (2 files)' })).toBeTruthy();
    fireEvent.click(button('Resolve with agent'));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('Agent binary not found: claude');
    memoryTransport.answer('resolve_pull_conflicts', () => agentInfo({ id: 'r1', name: 'Pull Fixer' }));
    fireEvent.click(button('Resolve with agent'));
    await settle();
    expect(useAgentStore.getState().selectedAgentId).toBe('r1');
    expect(useAgentStore.getState().statusMessage).toBe('Pull Fixer is resolving the conflicts');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a pull that fails without conflicts shows its error', async () => {
    memoryTransport.answer('pull_branch', () => ({
      success: false,
      conflicts: null,
      error: 'There is no tracking information',
    }));
    await show();
    fireEvent.click(button('Pull'));
    await settle();
    expect(useAgentStore.getState().statusMessage).toBe('There is no tracking information');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each<[string, BranchStatus, CommitInfo[], boolean, boolean, string]>([
    ['no remote', status({ has_remote: false }), [commit('aaaaaaaa1')], true, true, 'No remote configured'],
    // The view's own figures decide, not the upstream's: pushed already, still ahead of the base.
    ['ahead of the base, pushed', status({ ahead: 0 }), [commit('aaaaaaaa1')], false, false, ''],
    ['nothing ahead of the base', status({ ahead: 1 }), [], false, true, 'No unpushed commits'],
  ])('%s: buttons', async (_name, branchStatus, ahead, pushDisabled, prDisabled, prTip) => {
    setUp({}, branchStatus);
    memoryTransport.answer('get_branch_commits', () => ({ ahead, behind: [] }));
    await show();
    expect(button('Push').disabled).toBe(pushDisabled);
    expect(button('Pull').disabled).toBe(pushDisabled);
    expect(button('Create pull request for branch').disabled).toBe(prDisabled);
    expect(button('Create pull request for branch').title).toBe(prTip);
    if (ahead.length > 0) expect(screen.getByText(`Ahead (${ahead.length})`)).toBeTruthy();
  });

  it('says where a push goes, and marks the default branch as protected', async () => {
    setUp({ source_branch: null }, status({ local_branch: 'trunk', push_remote: 'upstream' }));
    memoryTransport.answer('get_default_branch', () => 'trunk');
    await show();
    expect(screen.getByLabelText('Push target').textContent).toBe('trunk → upstream/trunk (protected)');
    expect(button('Push').title).toBe('Push trunk to upstream/trunk');
  });

  it('a pull left stopped on conflicts shows "Pull in progress" with Abort once its dialog is dismissed', async () => {
    let inProgress = true;
    memoryTransport.answer('get_merge_state', () => ({
      in_progress: inProgress,
      fingerprint: inProgress ? 'f' : null,
    }));
    memoryTransport.answer('pull_branch', () => ({
      success: false,
      conflicts: [{ file_path: 'a.txt', conflict_type: 'BothModified' }],
      error: null,
    }));
    await show();
    fireEvent.click(button('Pull'));
    await settle();
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(screen.queryByText('Pull in progress')).toBeNull();
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByText('Pull in progress')).toBeTruthy();
    memoryTransport.answer('abort_pull', () => {
      inProgress = false;
      return null;
    });
    fireEvent.click(button('Abort Pull'));
    await settle();
    expect(memoryTransport.callsOf('abort_pull')[0].args).toEqual({ workspacePath: '/home/u/repo' });
    expect(useAgentStore.getState().statusMessage).toBe('Pull aborted');
    expect(screen.queryByText('Pull in progress')).toBeNull();
  });

  it('an agent’s own stopped merge is not called a pull', async () => {
    setUp({ git_status: 'Conflicted' });
    memoryTransport.answer('get_merge_state', () => ({ in_progress: true, fingerprint: 'f' }));
    await show();
    expect(screen.queryByText('Pull in progress')).toBeNull();
  });
});

describe('workspace pull request', () => {
  const EVENT_ID = 'workspace--home-u-repo';

  beforeEach(() => {
    memoryTransport.answer('list_branches', () => ['feature', 'develop', 'main']);
    memoryTransport.answer('generate_workspace_pr_description', () => null);
  });

  async function openDialog() {
    await show();
    fireEvent.click(button('Create pull request for branch'));
    await settle();
  }

  it('targets the default branch, takes only this workspace’s text, and creates the PR', async () => {
    memoryTransport.answer('create_workspace_pr', () => ({
      success: true,
      url: 'https://h/pr/3',
      number: 3,
      title: 'T',
      error: null,
    }));
    memoryTransport.answer('get_default_branch', () => 'develop');
    await openDialog();
    expect(memoryTransport.callsOf('generate_workspace_pr_description')[0].args).toEqual({
      workspacePath: '/home/u/repo',
      targetBranch: 'develop',
    });
    emitAgentEvent('workspace--other', { type: 'WorkspacePrDescriptionGenerated', message: 'Wrong' });
    expect(screen.getByText('Generating PR description...')).toBeTruthy();
    emitAgentEvent(EVENT_ID, { type: 'WorkspacePrDescriptionGenerated', message: 'Title line\nBody line' });
    expect((screen.getByLabelText('Title') as HTMLInputElement).value).toBe('Title line');
    expect((screen.getByLabelText('Description') as HTMLTextAreaElement).value).toBe('Body line');
    fireEvent.keyDown(screen.getByLabelText('Title'), { key: 'Enter', ctrlKey: true });
    await settle();
    expect(memoryTransport.callsOf('create_workspace_pr')[0].args).toEqual({
      workspacePath: '/home/u/repo',
      targetBranch: 'develop',
      title: 'Title line',
      body: 'Body line',
    });
    expect(useAgentStore.getState().statusMessage).toBe('PR created: https://h/pr/3');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('status').textContent).toContain('PR created');
  });

  it('refuses a pull request of the branch into itself', async () => {
    memoryTransport.answer('list_branches', () => ['feature', 'main']);
    await openDialog();
    fireEvent.click(button('Write your own'));
    fireEvent.click(screen.getByRole('button', { name: /Target branch/ }));
    fireEvent.click(screen.getByRole('option', { name: 'feature' }));
    fireEvent.change(screen.getByLabelText('Title'), { target: { value: 'T' } });
    expect(screen.getAllByText('Cannot PR a branch to itself').length).toBeGreaterThan(0);
    expect(button('Create PR').disabled).toBe(true);
  });

  it('a failed branch list ends generating; a refused creation stays in the dialog', async () => {
    memoryTransport.answer('list_branches', () => Promise.reject('no remote'));
    memoryTransport.answer('create_workspace_pr', () => Promise.reject('Forge CLI not available: gh'));
    await openDialog();
    expect(screen.queryByText('Generating PR description...')).toBeNull();
    expect(memoryTransport.callsOf('generate_workspace_pr_description')).toHaveLength(0);
    fireEvent.change(screen.getByLabelText('Title'), { target: { value: 'T' } });
    fireEvent.click(button('Create PR'));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('Forge CLI not available: gh');
    emitAgentEvent(EVENT_ID, { type: 'WorkspacePrDescriptionGenerated', message: 'Late' });
    expect((screen.getByLabelText('Title') as HTMLInputElement).value).toBe('T');
  });

  it.each<[string[], string, string | null, string]>([
    [['main', 'feature'], 'feature', null, 'main'],
    // Never a branch that does not exist: the current one, which the dialog refuses as a target.
    [['feature'], 'feature', null, 'feature'],
    [[], 'feature', null, 'feature'],
    [[], 'feature', 'trunk', 'trunk'],
    // A repository whose main line is "trunk" and whose remote names no HEAD.
    [['trunk', 'feature'], 'feature', 'feature', 'trunk'],
    [['trunk'], 'trunk', 'trunk', 'trunk'],
    // An agent's branch is never picked, wherever it stands in the list.
    [['feature', 'vorn/otter', 'master'], 'feature', null, 'master'],
    [['vorn/otter', 'feature', 'develop'], 'feature', null, 'develop'],
    [['vorn/otter', 'feature', 'main', 'trunk'], 'feature', 'trunk', 'trunk'],
    [['feature', 'main'], 'feature', 'vorn/otter', 'main'],
    [['main', 'develop'], 'main', 'main', 'develop'],
  ])('pickTarget(%j, %s, default %s) is %s', (branches, current, fallback, target) =>
    expect(pickTarget(branches, current, fallback)).toBe(target),
  );

  it('a description that cannot be generated says so in the dialog', async () => {
    await openDialog();
    emitAgentEvent(EVENT_ID, { type: 'WorkspacePrDescriptionFailed' });
    expect(screen.getByText('Generation failed, write your own')).toBeTruthy();
  });
});

it.each([
  [0, 'just now'],
  [59, 'just now'],
  [60, '1m ago'],
  [3599, '59m ago'],
  [3600, '1h ago'],
  [86_399, '23h ago'],
  [86_400, '1d ago'],
  [-30, 'just now'],
])('a commit %i seconds old reads "%s"', (age, text) => {
  const now = 1_700_000_000_000;
  expect(formatCommitAge(now / 1000 - age, now)).toBe(text);
});
