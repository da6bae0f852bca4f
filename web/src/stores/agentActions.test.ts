import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { forgetConversationSize, noteConversationSize } from '../lib/conversationSize';
import { memoryTransport } from '../bridge/transport';
import { useAgentStore } from './agentStore';
import {
  quickSpawn,
  quickSpawnFree,
  removeAgentWithConfirm,
  removeAllAgents,
  removeIdleInWorkspace,
  removeWorkspace,
  restartAllInWorkspace,
} from './agentActions';
import { agentInfo, diffOf, workspaceAgent } from '../test/agentFixtures';
import { answerDialogs, resetWith } from '../test/panelFixtures';
import { resolveDialog, useDialogStore, type DialogAnswer } from './dialogStore';
import { useToastStore } from './toastStore';
import type { WorktreeDiff } from '../types/git';

let dialogs: ReturnType<typeof answerDialogs> | null = null;
function answer(...answers: DialogAnswer[]) {
  dialogs = answerDialogs(answers);
  return dialogs.asked;
}
afterEach(() => dialogs?.stop());

/** Answers spawn_agent with a new agent record (and, as the core does, the agent-spawned event). */
function answerSpawns(): void {
  let count = 0;
  memoryTransport.answer('spawn_agent', (args) => {
    count += 1;
    const info = agentInfo({ id: `new-${count}`, workspace_path: (args.workspace as string | null) ?? null });
    useAgentStore.getState().addAgent(info);
    return info;
  });
}

function answerPreferences(initial: Record<string, unknown>): { saved: () => unknown } {
  let stored: unknown = initial;
  memoryTransport.answer('get_preferences', () => stored);
  memoryTransport.answer('save_preferences', (args) => {
    stored = args.preferences;
    return null;
  });
  return { saved: () => stored };
}

const argsOf = (command: string) => memoryTransport.callsOf(command).map((call) => call.args);

describe('quick spawns', () => {
  beforeEach(() => {
    resetWith();
    answerSpawns();
    memoryTransport.answer('check_git_repo', () => true);
  });

  it('names every spawn from one counter, selects the new agent and sends only the four arguments', async () => {
    answerPreferences({});
    await quickSpawnFree();
    await quickSpawn('/home/u/a', 'Codex');
    await quickSpawnFree();
    expect(argsOf('spawn_agent')).toEqual([
      { workspace: null, instruction: '', name: 'Free Agent', agentType: 'ClaudeCode' },
      { workspace: '/home/u/a', instruction: '', name: 'Free Agent 2', agentType: 'Codex' },
      { workspace: null, instruction: '', name: 'Free Agent 3', agentType: 'ClaudeCode' },
    ]);
    expect(useAgentStore.getState().selectedAgentId).toBe('new-3');
    expect(useAgentStore.getState().isSpawning).toBe(false);
  });

  it("starts the program at the conversation terminal's size once it is known", async () => {
    answerPreferences({});
    noteConversationSize(120, 33);
    try {
      await quickSpawnFree();
    } finally {
      forgetConversationSize();
    }
    expect(argsOf('spawn_agent')).toEqual([
      { workspace: null, instruction: '', name: 'Free Agent', agentType: 'ClaudeCode', cols: 120, rows: 33 },
    ]);
  });

  it.each<[string, string[], string, string[]]>([
    ['moves a known folder to the front', ['/a', '/b', '/c', '/d'], '/c', ['/c', '/a', '/b', '/d']],
    ['a sixth folder pushes the oldest out', ['/a', '/b', '/c', '/d', '/e'], '/f', ['/f', '/a', '/b', '/c', '/d']],
    ['compares exact texts', ['/a/'], '/a', ['/a', '/a/']],
  ])('recent workspaces: %s', async (_name, before, folder, after) => {
    const preferences = answerPreferences({ theme: 'nord', recentWorkspaces: before });
    await quickSpawn(folder);
    expect(preferences.saved()).toEqual({ theme: 'nord', recentWorkspaces: after });
  });

  it.each<[string, DialogAnswer, boolean, string[]]>([
    ['"Initialize Git" initialises, then spawns', true, true, ['check_git_repo', 'init_git_repo', 'spawn_agent']],
    ['"Skip" spawns into the folder as it is', false, true, ['check_git_repo', 'spawn_agent']],
    ['dismissing stops', null, false, ['check_git_repo']],
  ])('a folder without a repository: %s', async (_name, choice, spawns, commands) => {
    answerPreferences({});
    memoryTransport.answer('check_git_repo', () => false);
    memoryTransport.answer('init_git_repo', () => null);
    const asked = answer(choice);
    await quickSpawn('C:\\code\\my app\\');
    expect(asked).toEqual([
      {
        title: 'No Git Repository',
        message:
          '"C:\\code\\my app\\" doesn\'t have a git repository. Without one, changes made by the agent can\'t be undone.\n\n' +
          'Initialize git to keep your work safe?',
        okLabel: 'Initialize Git',
        cancelLabel: 'Skip',
      },
    ]);
    const made = memoryTransport.calls
      .map((call) => call.command)
      .filter((command) => !command.endsWith('preferences'));
    expect(made).toEqual(commands);
    expect(useAgentStore.getState().agents.length > 0).toBe(spawns);
  });

  it('the git question starts on "Skip", so Enter never initialises a repository', async () => {
    memoryTransport.answer('check_git_repo', () => false);
    const spawned = quickSpawn('/home/me/project');
    await vi.waitFor(() => expect(useDialogStore.getState().current).not.toBeNull());
    expect(useDialogStore.getState().current).toMatchObject({ okLabel: 'Initialize Git', focused: 'cancel' });
    resolveDialog(null);
    await spawned;
    expect(memoryTransport.callsOf('init_git_repo')).toEqual([]);
  });

  it('names the last segment of the folder in the git question', async () => {
    answerPreferences({});
    memoryTransport.answer('check_git_repo', () => false);
    const asked = answer(null);
    await quickSpawn('/home/me/project');
    expect(asked[0].message.startsWith('"project" doesn\'t have')).toBe(true);
  });

  it("reports failures with the fixed texts followed by the core's own reason", async () => {
    memoryTransport.answer('check_git_repo', () => false);
    memoryTransport.answer('init_git_repo', () => Promise.reject('fatal: cannot init'));
    answer(true);
    await quickSpawn('/x');
    expect(useAgentStore.getState().statusMessage).toBe('Failed to initialize git repository: fatal: cannot init');

    memoryTransport.answer('spawn_agent', () => Promise.reject('Agent binary not found: claude'));
    await quickSpawnFree();
    expect(useAgentStore.getState()).toMatchObject({
      statusMessage: 'Failed to spawn agent: Agent binary not found: claude',
      isSpawning: false,
    });
  });

  it('ignores a spawn started while another one runs', async () => {
    let release: () => void = () => undefined;
    memoryTransport.answer(
      'spawn_agent',
      () => new Promise((resolve) => (release = () => resolve(agentInfo({ id: 'slow' })))),
    );
    const first = quickSpawnFree();
    await quickSpawnFree();
    expect(memoryTransport.callsOf('spawn_agent')).toHaveLength(1);
    release();
    await first;
    expect(useAgentStore.getState().isSpawning).toBe(false);
  });
});

/** Answers get_diff and get_branch_diff from tables by agent id; a missing entry rejects. */
function answerDiffs(uncommitted: Record<string, WorktreeDiff>, branch: Record<string, WorktreeDiff> = {}): void {
  const lookup = (table: Record<string, WorktreeDiff>) => (args: Record<string, unknown>) => {
    const id = args.agentId as string;
    return table[id] ?? diffOf(id, []);
  };
  memoryTransport.answer('get_diff', lookup(uncommitted));
  memoryTransport.answer('get_branch_diff', lookup(branch));
  memoryTransport.answer('remove_agent', () => null);
  memoryTransport.answer('cleanup_temp_files', () => null);
}

function startTask(agentId: string): void {
  useAgentStore.getState().setAgentTask(agentId, 'fix the bug');
}

describe('killing one agent', () => {
  it.each<[string, () => void, DialogAnswer[], string[], boolean]>([
    ['an idle agent without changes: no question', () => undefined, [], [], true],
    [
      'a working agent with two changed files: both questions, plural',
      () => {
        startTask('w');
        answerDiffs({
          w: diffOf('w', [
            ['a.ts', 3, 1],
            ['b.ts', 4, 2],
          ]),
        });
      },
      [true, true],
      [
        'Agent is working|This agent is still working. Kill anyway?',
        'Uncommitted changes|This agent has 2 uncommitted files (+7/-3). Kill anyway?',
      ],
      true,
    ],
    [
      'declining the first question stops before the second',
      () => {
        startTask('w');
        answerDiffs({ w: diffOf('w', [['a.ts', 1, 0]]) });
      },
      [false],
      ['Agent is working|This agent is still working. Kill anyway?'],
      false,
    ],
    [
      'committed but unmerged work on the branch asks after the uncommitted files',
      () => answerDiffs({ w: diffOf('w', [['a.ts', 1, 0]]) }, { w: diffOf('w', [['c.ts', 10, 0]]) }),
      [true, true],
      [
        'Uncommitted changes|This agent has 1 uncommitted file (+1/-0). Kill anyway?',
        "Unmerged commits|This agent's branch has 1 committed file (+10/-0) that is not merged. Killing the agent deletes its branch. Kill anyway?",
      ],
      true,
    ],
    [
      'git state Committed counts even when the branch diff fails',
      () => {
        useAgentStore.getState().updateAgent(workspaceAgent('w', { git_status: 'Committed' }));
        memoryTransport.answer('get_branch_diff', () => Promise.reject('Worktree directory missing: /x'));
      },
      [false],
      [
        "Unmerged commits|This agent's branch has commits that are not merged. Killing the agent deletes its branch. Kill anyway?",
      ],
      false,
    ],
    [
      "a merged agent's branch asks nothing about its commits",
      () => {
        useAgentStore.getState().updateAgent(workspaceAgent('w', { git_status: 'Merged' }));
        answerDiffs({}, { w: diffOf('w', [['c.ts', 10, 0]]) });
      },
      [],
      [],
      true,
    ],
    // Fail closed: where the diff could not be read, nothing is known to be safe.
    [
      'a failing get_diff asks before anything is deleted',
      () => {
        useAgentStore.getState().updateAgent(workspaceAgent('w', { git_status: 'Merged' }));
        memoryTransport.answer('get_diff', () => Promise.reject('boom'));
      },
      [false],
      [
        'Could not check for uncommitted work|Vorn could not check this agent for uncommitted work: its changes could not be read. Killing the agent deletes its worktree and branch. Kill anyway?',
      ],
      false,
    ],
    [
      'a failing get_branch_diff asks as well',
      () => memoryTransport.answer('get_branch_diff', () => Promise.reject('boom')),
      [true],
      [
        'Could not check for uncommitted work|Vorn could not check this agent for uncommitted work: its changes could not be read. Killing the agent deletes its worktree and branch. Kill anyway?',
      ],
      true,
    ],
  ])('%s', async (_name, arrange, answers, questions, removed) => {
    resetWith([workspaceAgent('w')]);
    answerDiffs({});
    arrange();
    const asked = answer(...answers);
    await removeAgentWithConfirm('w');
    expect(asked.map((dialog) => `${dialog.title}|${dialog.message}`)).toEqual(questions);
    expect(asked.every((dialog) => dialog.okLabel === 'Kill')).toBe(true);
    expect(memoryTransport.callsOf('remove_agent')).toHaveLength(removed ? 1 : 0);
    expect(useAgentStore.getState().statusMessage).toBe(removed ? 'Agent killed' : null);
  });

  it('deletes pasted images and reports a failed removal with the fixed text and the reason', async () => {
    resetWith([agentInfo({ id: 'f' })]);
    useAgentStore.getState().addTempFile('f', '/tmp/vorn-1.png');
    answerDiffs({});
    memoryTransport.answer('remove_agent', () => Promise.reject('Agent f not found'));
    await removeAgentWithConfirm('f');
    expect(argsOf('cleanup_temp_files')).toEqual([{ paths: ['/tmp/vorn-1.png'] }]);
    // A free agent has no worktree: no diff is asked for.
    expect(memoryTransport.callsOf('get_diff')).toHaveLength(0);
    expect(useAgentStore.getState().statusMessage).toBe('Failed to kill agent: Agent f not found');
  });
});

describe('work kept by the core on removal', () => {
  it('names the branch that keeps commits a detached worktree held, for one agent and for a group', async () => {
    const keepsForW = () =>
      memoryTransport.answer('remove_agent', (args) =>
        args.agentId === 'w' ? { kept_branch: 'vorn/w-detached' } : null,
      );
    resetWith([workspaceAgent('w'), workspaceAgent('v')]);
    useToastStore.setState({ toasts: [] });
    answerDiffs({});
    keepsForW();
    await removeAgentWithConfirm('w');
    expect(useAgentStore.getState().statusMessage).toBe('Agent killed');
    expect(useToastStore.getState().toasts.map((toast) => toast.message)).toEqual([
      "The agent's commits outside its branch are kept on branch vorn/w-detached",
    ]);

    resetWith([workspaceAgent('w'), workspaceAgent('v')]);
    useToastStore.setState({ toasts: [] });
    answerDiffs({});
    keepsForW();
    await removeAllAgents();
    expect(argsOf('remove_agent')).toEqual([{ agentId: 'w' }, { agentId: 'v' }]);
    expect(useToastStore.getState().toasts.map((toast) => toast.message)).toEqual([
      "The agent's commits outside its branch are kept on branch vorn/w-detached",
    ]);
  });
});

describe('group actions', () => {
  it('asks once for all agents and removes them one after the other in list order', async () => {
    resetWith([workspaceAgent('a'), workspaceAgent('b'), agentInfo({ id: 'c' }), workspaceAgent('d')]);
    answerDiffs({ b: diffOf('b', [['x', 1, 1]]) }, { d: diffOf('d', [['y', 2, 0]]) });
    startTask('a');
    const asked = answer(true);
    await removeAllAgents();
    expect(asked).toEqual([
      {
        title: 'Kill all agents',
        message: '4 agents (1 still working, 1 with uncommitted changes, 1 with unmerged commits). Kill all agents?',
        okLabel: 'Kill All',
        cancelLabel: 'Cancel',
      },
    ]);
    expect(argsOf('remove_agent')).toEqual([{ agentId: 'a' }, { agentId: 'b' }, { agentId: 'c' }, { agentId: 'd' }]);
    expect(useAgentStore.getState().statusMessage).toBe('All agents killed');
  });

  it('an agent whose diff could not be read is counted in the one question', async () => {
    resetWith([workspaceAgent('a'), workspaceAgent('b')]);
    answerDiffs({});
    memoryTransport.answer('get_diff', (args) => (args.agentId === 'b' ? Promise.reject('boom') : diffOf('a', [])));
    const asked = answer(false);
    await removeAllAgents();
    expect(asked.map((dialog) => dialog.message)).toEqual([
      '2 agents (1 that could not be checked for uncommitted work). Kill all agents?',
    ]);
    expect(memoryTransport.callsOf('remove_agent')).toHaveLength(0);
  });

  it('declining "Kill all" removes nothing and clears the status', async () => {
    resetWith([workspaceAgent('a')]);
    answerDiffs({});
    startTask('a');
    answer(false);
    await removeAllAgents();
    expect(memoryTransport.callsOf('remove_agent')).toHaveLength(0);
    expect(useAgentStore.getState().statusMessage).toBeNull();
  });

  it.each<[string, Record<string, WorktreeDiff>, DialogAnswer[], number, string | null]>([
    ['clean idle agents go without a question', {}, [], 0, 'Removed 1 idle agent'],
    ['work at risk asks, and "Remove" goes on', { i1: diffOf('i1', [['x', 1, 0]]) }, [true], 1, 'Removed 1 idle agent'],
    ['work at risk asks, and cancelling keeps them', { i1: diffOf('i1', [['x', 1, 0]]) }, [false], 1, null],
  ])('remove idle agents: %s', async (_name, diffs, answers, questions, status) => {
    resetWith([
      workspaceAgent('i1', { state: { type: 'Idle' }, workspace_path: '/repo/' }),
      workspaceAgent('busy'),
      workspaceAgent('other', { state: { type: 'Idle' }, workspace_path: '/elsewhere' }),
    ]);
    answerDiffs(diffs);
    const asked = answer(...answers);
    await removeIdleInWorkspace('/repo');
    expect(asked).toHaveLength(questions);
    if (questions > 0) expect(asked[0]).toMatchObject({ title: 'Remove idle agents', okLabel: 'Remove' });
    expect(argsOf('remove_agent')).toEqual(status ? [{ agentId: 'i1' }] : []);
    expect(useAgentStore.getState().statusMessage).toBe(status);
  });

  it('restart all replaces finished and failed agents with fresh ones of the same type', async () => {
    resetWith([
      workspaceAgent('done', { state: { type: 'Idle' }, agent_type: 'Codex' }),
      workspaceAgent('crashed', { state: { type: 'Error', message: 'exit 1' } }),
      workspaceAgent('running'),
    ]);
    answerDiffs({});
    answerSpawns();
    answerPreferences({});
    memoryTransport.answer('check_git_repo', () => true);
    const asked = answer();
    await restartAllInWorkspace('/repo');
    expect(asked).toEqual([]);
    expect(argsOf('remove_agent')).toEqual([{ agentId: 'done' }, { agentId: 'crashed' }]);
    expect(argsOf('spawn_agent').map((args) => [args.workspace, args.agentType])).toEqual([
      ['/repo', 'Codex'],
      ['/repo', 'ClaudeCode'],
    ]);
    expect(useAgentStore.getState().statusMessage).toBe('Restarted 2 agents');
  });

  it('removing a workspace without agents asks nothing and drops the group at once', async () => {
    resetWith([workspaceAgent('a', { workspace_path: '/other' })]);
    useAgentStore.setState({ workspaceOrder: ['/repo', '/other'], collapsedWorkspaces: new Set(['/repo']) });
    const asked = answer();
    await removeWorkspace('/repo/');
    expect(asked).toEqual([]);
    expect(useAgentStore.getState()).toMatchObject({ workspaceOrder: ['/other'], statusMessage: 'Workspace removed' });
    expect(useAgentStore.getState().collapsedWorkspaces.has('/repo')).toBe(false);
  });

  it('removing a workspace clears a selection among its agents after the question', async () => {
    resetWith([workspaceAgent('a')]);
    answerDiffs({ a: diffOf('a', [['x', 1, 0]]) });
    useAgentStore.getState().selectAgent('a');
    const asked = answer(true);
    await removeWorkspace('/repo');
    expect(asked[0]).toMatchObject({ title: 'Remove workspace', okLabel: 'Remove' });
    expect(asked[0].message).toBe('1 agent (1 with uncommitted changes). Remove workspace?');
    expect(useAgentStore.getState().selectedAgentId).toBeNull();
  });
});
