import { afterEach, describe, expect, it } from 'vitest';
import { backendApi, type BackendApi } from './backendApi';
import { memoryTransport } from './transport';

type Case = [method: keyof BackendApi, args: unknown[], command: string, sent: Record<string, unknown>];

// Every method, the command it calls and the exact JSON object it sends. Parameters the caller
// leaves out are omitted unless the method sends them as null.
const cases: Case[] = [
  [
    'spawnAgent',
    [null, '', 'Free Agent', 'ClaudeCode'],
    'spawn_agent',
    { workspace: null, instruction: '', name: 'Free Agent', agentType: 'ClaudeCode' },
  ],
  [
    'spawnAgent',
    ['/w', 'fix', 'A', 'Codex', true, 'id1', false, 's1', '/w/.worktrees/vorn/x'],
    'spawn_agent',
    {
      workspace: '/w',
      instruction: 'fix',
      name: 'A',
      agentType: 'Codex',
      resume: true,
      agentId: 'id1',
      webSearch: false,
      sessionId: 's1',
      worktreePath: '/w/.worktrees/vorn/x',
    },
  ],
  ['sendMessage', ['a1', 'hi'], 'send_message', { agentId: 'a1', message: 'hi' }],
  ['writePty', ['a1', 'x\r'], 'write_pty', { agentId: 'a1', data: 'x\r' }],
  ['resizePty', ['a1', 80, 24], 'resize_pty', { agentId: 'a1', cols: 80, rows: 24 }],
  ['getAgents', [], 'get_agents', {}],
  ['getDiff', ['a1'], 'get_diff', { agentId: 'a1' }],
  ['getBranchDiff', ['a1'], 'get_branch_diff', { agentId: 'a1' }],
  ['getUnifiedDiff', [], 'get_unified_diff', {}],
  ['getFileDiff', ['a1', 'src/x.ts'], 'get_file_diff', { agentId: 'a1', filePath: 'src/x.ts' }],
  [
    'defineChain',
    ['p1', '/w', 'next', 'B'],
    'define_chain',
    { predecessorId: 'p1', successorWorkspace: '/w', successorInstruction: 'next', successorName: 'B' },
  ],
  [
    'defineChain',
    ['p1', '/w', 'next', 'B', 'Codex'],
    'define_chain',
    {
      predecessorId: 'p1',
      successorWorkspace: '/w',
      successorInstruction: 'next',
      successorName: 'B',
      successorAgentType: 'Codex',
    },
  ],
  ['getChains', [], 'get_chains', {}],
  ['restoreSession', [], 'restore_session', {}],
  ['persistSession', [], 'persist_session', { titles: null, buffers: null }],
  ['persistSession', [{ a1: 'T' }, { a1: ['x'] }], 'persist_session', { titles: { a1: 'T' }, buffers: { a1: ['x'] } }],
  ['clearSession', [], 'clear_session', {}],
  ['exitApp', [], 'exit_app', {}],
  ['getPreferences', [], 'get_preferences', {}],
  ['savePreferences', [{ theme: 'vorn' }], 'save_preferences', { preferences: { theme: 'vorn' } }],
  ['getLayouts', [], 'get_layouts', {}],
  [
    'saveLayouts',
    [{ activePreset: 'default', presets: {} }],
    'save_layouts',
    { layouts: { activePreset: 'default', presets: {} } },
  ],
  ['stopAgent', ['a1'], 'stop_agent', { agentId: 'a1' }],
  ['removeAgent', ['a1'], 'remove_agent', { agentId: 'a1' }],
  [
    'cleanupOrphanWorktrees',
    [['/w'], ['a1']],
    'cleanup_orphan_worktrees',
    { workspacePaths: ['/w'], activeAgentIds: ['a1'] },
  ],
  ['inferTitle', ['a1', 'fix the bug'], 'infer_title', { agentId: 'a1', message: 'fix the bug' }],
  ['generateCommitMessage', ['a1'], 'generate_commit_message', { agentId: 'a1', files: null }],
  ['generateCommitMessage', ['a1', ['a.ts']], 'generate_commit_message', { agentId: 'a1', files: ['a.ts'] }],
  ['generateMergeMessage', ['a1'], 'generate_merge_message', { agentId: 'a1' }],
  ['generatePrDescription', ['a1'], 'generate_pr_description', { agentId: 'a1' }],
  ['saveClipboardImage', [new Uint8Array([0, 127, 255])], 'save_clipboard_image', { data: [0, 127, 255] }],
  ['saveClipboardImage', [new Uint8Array([]).buffer], 'save_clipboard_image', { data: [] }],
  ['cleanupTempFiles', [['/tmp/vorn-1.png']], 'cleanup_temp_files', { paths: ['/tmp/vorn-1.png'] }],
  ['spawnTerminal', [], 'spawn_shell', { cwd: null }],
  ['spawnTerminal', ['/w'], 'spawn_shell', { cwd: '/w' }],
  ['writeTerminal', ['s1', [104, 105]], 'write_shell', { shellId: 's1', data: [104, 105] }],
  ['resizeTerminal', ['s1', 100, 30], 'resize_shell', { shellId: 's1', cols: 100, rows: 30 }],
  ['killTerminal', ['s1'], 'kill_shell', { shellId: 's1' }],
  ['acknowledgeOutput', [{ a: 5, s1: 2 }], 'acknowledge_output', { characters: { a: 5, s1: 2 } }],
  ['getAvailableAgentTypes', [], 'get_available_agent_types', {}],
  ['commitChanges', ['a1', 'wip'], 'commit_changes', { agentId: 'a1', message: 'wip', files: null }],
  ['commitChanges', ['a1'], 'commit_changes', { agentId: 'a1', message: null, files: null }],
  ['commitChanges', ['a1', 'm', ['a.ts']], 'commit_changes', { agentId: 'a1', message: 'm', files: ['a.ts'] }],
  ['cherryPickFiles', ['a1', ['a.ts']], 'cherry_pick_files', { agentId: 'a1', files: ['a.ts'], message: null }],
  ['mergeAgent', ['a1', 'Squash'], 'merge_agent', { agentId: 'a1', strategy: 'Squash', message: null }],
  ['mergeAgent', ['a1'], 'merge_agent', { agentId: 'a1', strategy: null, message: null }],
  ['abortMerge', ['a1'], 'abort_merge', { agentId: 'a1' }],
  ['getMergeState', ['a1'], 'get_merge_state', { agentId: 'a1' }],
  ['undoLastCommit', ['a1'], 'undo_last_commit', { agentId: 'a1', expectedHash: null }],
  ['undoLastCommit', ['a1', 'abc123'], 'undo_last_commit', { agentId: 'a1', expectedHash: 'abc123' }],
  ['undoLastMerge', ['a1'], 'undo_last_merge', { agentId: 'a1' }],
  ['pushBranch', ['/w'], 'push_branch', { workspacePath: '/w', branch: null, remote: null }],
  ['pushBranch', ['/w', 'main', 'origin'], 'push_branch', { workspacePath: '/w', branch: 'main', remote: 'origin' }],
  ['getBranchStatus', ['/w'], 'get_branch_status', { workspacePath: '/w' }],
  ['createPr', ['a1'], 'create_pr', { agentId: 'a1', title: null, body: null }],
  ['createPr', ['a1', 'T', 'B'], 'create_pr', { agentId: 'a1', title: 'T', body: 'B' }],
  ['resetGitStatus', ['a1'], 'reset_git_status', { agentId: 'a1' }],
  ['pullBranch', ['/w'], 'pull_branch', { workspacePath: '/w' }],
  ['abortPull', ['/w'], 'abort_pull', { workspacePath: '/w' }],
  [
    'createWorkspacePr',
    ['/w', 'main', 'T'],
    'create_workspace_pr',
    { workspacePath: '/w', targetBranch: 'main', title: 'T', body: null },
  ],
  ['listBranches', ['/w'], 'list_branches', { workspacePath: '/w' }],
  [
    'generateWorkspacePrDescription',
    ['/w', 'main'],
    'generate_workspace_pr_description',
    { workspacePath: '/w', targetBranch: 'main' },
  ],
  ['getDefaultBranch', ['/w'], 'get_default_branch', { workspacePath: '/w' }],
  ['getWorkspaceBranchDiff', ['/w'], 'get_workspace_branch_diff', { workspacePath: '/w', targetBranch: null }],
  [
    'getWorkspaceBranchFileDiff',
    ['/w', 'a.ts', 'dev'],
    'get_workspace_branch_file_diff',
    { workspacePath: '/w', filePath: 'a.ts', targetBranch: 'dev' },
  ],
  [
    'getWorkspaceBranchFileDiff',
    ['/w', 'a.ts'],
    'get_workspace_branch_file_diff',
    { workspacePath: '/w', filePath: 'a.ts', targetBranch: null },
  ],
  ['getBranchCommits', ['/w'], 'get_branch_commits', { workspacePath: '/w', targetBranch: null }],
  ['getCommitFiles', ['/w', 'abcd'], 'get_commit_files', { workspacePath: '/w', commitHash: 'abcd' }],
  [
    'getCommitFileDiff',
    ['/w', 'abcd', 'a.ts'],
    'get_commit_file_diff',
    { workspacePath: '/w', commitHash: 'abcd', filePath: 'a.ts' },
  ],
  ['resolvePullConflicts', ['/w'], 'resolve_pull_conflicts', { workspacePath: '/w' }],
  ['mergeAllSafe', [], 'merge_all_safe', {}],
  ['resolveConflictsWithAgent', ['a1'], 'resolve_conflicts_with_agent', { agentId: 'a1' }],
  ['detectProject', ['/w'], 'detect_project', { worktreePath: '/w' }],
  ['runCommand', ['a1', 'npm test', '/w'], 'run_command', { agentId: 'a1', command: 'npm test', cwd: '/w' }],
  ['stopRun', ['r1'], 'stop_run', { runId: 'r1' }],
  ['getRunProcess', ['a1'], 'get_run_process', { agentId: 'a1' }],
  ['checkPort', [3000], 'check_port', { port: 3000 }],
  ['killPortProcess', [3000], 'kill_port_process', { port: 3000 }],
  ['backupCurrentVersion', [], 'backup_current_version', {}],
  ['getRollbackInfo', [], 'get_rollback_info', {}],
  ['checkForUpdate', [], 'check_for_update', {}],
  ['downloadUpdate', [], 'download_update', {}],
  ['installUpdate', [], 'install_update', {}],
  ['releaseUpdate', [], 'release_update', {}],
  ['restartApp', [], 'restart_app', {}],
  ['checkGitRepo', ['/w'], 'check_git_repo', { path: '/w' }],
  ['initGitRepo', ['/w'], 'init_git_repo', { path: '/w' }],
  ['readGStackData', ['/w'], 'read_gstack_data', { workspace: '/w' }],
];

afterEach(() => {
  delete window.__VORN__;
});

describe('backendApi', () => {
  it('has one method per command of the surface except get_session_state', () => {
    const methods = Object.keys(backendApi);
    expect(methods).toHaveLength(75);
    expect(new Set(cases.map(([method]) => method))).toEqual(new Set(methods));
    const commands = new Set(cases.map(([, , command]) => command));
    expect(commands.size).toBe(75);
    expect(commands.has('get_session_state')).toBe(false);
  });

  it.each(cases)('%s(%j) calls %s with the exact keys', async (method, args, command, sent) => {
    memoryTransport.answer(command, () => 'answer');
    const call = (backendApi[method] as (...parameters: unknown[]) => Promise<unknown>)(...args);
    await expect(call).resolves.toBe('answer');
    expect(memoryTransport.calls).toEqual([{ command, args: sent }]);
    // Keys are compared by presence too: an omitted key is absent, not undefined.
    expect(Object.keys(memoryTransport.calls[0].args).sort()).toEqual(Object.keys(sent).sort());
  });

  it("hands back the host's promise untouched, rejections as plain texts", async () => {
    const answers = new Map<string, Promise<unknown>>();
    window.__VORN__ = {
      invoke: (command) => {
        const answer = command === 'get_diff' ? Promise.reject('Agent a9 not found') : Promise.resolve(true);
        answers.set(command, answer);
        return answer;
      },
      listen: () => Promise.resolve(() => undefined),
    };
    const check = backendApi.checkGitRepo('/w');
    expect(check).toBe(answers.get('check_git_repo'));
    await expect(check).resolves.toBe(true);

    const reason = await backendApi.getDiff('a9').catch((failure: unknown) => failure);
    expect(reason).toBe('Agent a9 not found');
    expect(reason instanceof Error).toBe(false);
  });

  it('passes the core answer and a failing handler through without handling them', async () => {
    memoryTransport.answer('get_default_branch', () => 'main');
    memoryTransport.answer('save_clipboard_image', () => {
      throw 'Image data is empty';
    });
    await expect(backendApi.getDefaultBranch('/w')).resolves.toBe('main');
    await expect(backendApi.saveClipboardImage(new Uint8Array())).rejects.toBe('Image data is empty');
  });
});
