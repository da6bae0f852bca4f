// The page's one way of calling the core: one method per command, with the command's name, its
// parameters in the order the core reads them and the JSON keys they travel under. It hands back
// the transport's promise untouched: no state, no caching, no retries, no error handling (but for
// the one read again after the core set an unusable preferences or layouts file aside). A
// rejection's reason is the core's failure text as a plain string.
import { invoke } from './invoke';
import { readPageFile } from './pageFileRead';
import type { AgentInfo, AgentType, RemovalAnswer } from '../types/agent';
import type {
  BranchCommits,
  BranchStatus,
  CommitResult,
  FileChange,
  MergeAllSummary,
  MergeResult,
  MergeState,
  MergeStrategy,
  PrResult,
  PullResult,
  PushResult,
  WorktreeDiff,
} from '../types/git';
import type {
  ChainLink,
  FoundUpdateRecord,
  GStackData,
  LayoutsRecord,
  PortStatus,
  Preferences,
  ProjectInfo,
  RollbackInfo,
  RunInfo,
  SessionData,
  ShellSpawnResult,
} from '../types/records';

type Args = Record<string, unknown>;

// A parameter the caller leaves out is omitted from the JSON object, which the core reads as not
// given; this also keeps the stand-in's recorded arguments equal to what the desktop receives.
function given(args: Args): Args {
  const sent: Args = {};
  for (const [key, value] of Object.entries(args)) {
    if (value !== undefined) sent[key] = value;
  }
  return sent;
}

function byteArray(data: Uint8Array | ArrayBuffer | ArrayLike<number>): number[] {
  if (data instanceof ArrayBuffer) return Array.from(new Uint8Array(data));
  return Array.from(data as ArrayLike<number>);
}

export const backendApi = {
  // ---- Agents, terminals and chains ----
  spawnAgent: (
    workspace: string | null | undefined,
    instruction: string,
    name: string,
    agentType?: AgentType | string | null,
    resume?: boolean | null,
    agentId?: string | null,
    webSearch?: boolean | null,
    sessionId?: string | null,
    worktreePath?: string | null,
    /** The conversation terminal's size: the program starts at it (24 x 80 without it). */
    size?: { cols: number; rows: number } | null,
  ) =>
    invoke<AgentInfo>(
      'spawn_agent',
      given({
        workspace,
        instruction,
        name,
        agentType,
        resume,
        agentId,
        webSearch,
        sessionId,
        worktreePath,
        cols: size?.cols,
        rows: size?.rows,
      }),
    ),
  sendMessage: (agentId: string, message: string) => invoke<null>('send_message', { agentId, message }),
  writePty: (agentId: string, data: string) => invoke<null>('write_pty', { agentId, data }),
  resizePty: (agentId: string, cols: number, rows: number) => invoke<null>('resize_pty', { agentId, cols, rows }),
  getAgents: () => invoke<AgentInfo[]>('get_agents'),
  stopAgent: (agentId: string) => invoke<null>('stop_agent', { agentId }),
  removeAgent: (agentId: string) => invoke<RemovalAnswer>('remove_agent', { agentId }),
  getAvailableAgentTypes: () => invoke<AgentType[]>('get_available_agent_types'),
  inferTitle: (agentId: string, message: string) => invoke<null>('infer_title', { agentId, message }),
  defineChain: (
    predecessorId: string,
    successorWorkspace: string,
    successorInstruction: string,
    successorName: string,
    successorAgentType?: AgentType | string | null,
  ) =>
    invoke<string>(
      'define_chain',
      given({ predecessorId, successorWorkspace, successorInstruction, successorName, successorAgentType }),
    ),
  getChains: () => invoke<ChainLink[]>('get_chains'),
  cleanupOrphanWorktrees: (workspacePaths: string[], activeAgentIds: string[]) =>
    invoke<unknown>('cleanup_orphan_worktrees', { workspacePaths, activeAgentIds }),
  /** With the size of the terminal that will show it, the shell starts at that size. */
  spawnTerminal: (cwd?: string | null, cols?: number, rows?: number) =>
    invoke<ShellSpawnResult>(
      'spawn_shell',
      cols !== undefined && rows !== undefined ? { cwd: cwd ?? null, cols, rows } : { cwd: cwd ?? null },
    ),
  /** `data` is the keyboard input already encoded as UTF-8 bytes in a plain array. */
  writeTerminal: (shellId: string, data: number[]) => invoke<null>('write_shell', { shellId, data }),
  resizeTerminal: (shellId: string, cols: number, rows: number) =>
    invoke<null>('resize_shell', { shellId, cols, rows }),
  killTerminal: (shellId: string) => invoke<null>('kill_shell', { shellId }),
  /** Characters of terminal output (UTF-16 code units) the page has taken, by agent, shell or run id. */
  acknowledgeOutput: (characters: Record<string, number>) => invoke<null>('acknowledge_output', { characters }),

  // ---- Diffs and repository queries ----
  getDiff: (agentId: string) => invoke<WorktreeDiff>('get_diff', { agentId }),
  getBranchDiff: (agentId: string) => invoke<WorktreeDiff>('get_branch_diff', { agentId }),
  /** Every active agent's record; with an id, that agent's alone (an empty list when it has none). */
  getUnifiedDiff: (agentId?: string) =>
    agentId === undefined
      ? invoke<WorktreeDiff[]>('get_unified_diff')
      : invoke<WorktreeDiff[]>('get_unified_diff', { agentId }),
  getFileDiff: (agentId: string, filePath: string) => invoke<string>('get_file_diff', { agentId, filePath }),
  getDefaultBranch: (workspacePath: string) => invoke<string>('get_default_branch', { workspacePath }),
  getWorkspaceBranchDiff: (workspacePath: string, targetBranch?: string | null) =>
    invoke<WorktreeDiff>('get_workspace_branch_diff', { workspacePath, targetBranch: targetBranch ?? null }),
  getWorkspaceBranchFileDiff: (workspacePath: string, filePath: string, targetBranch?: string | null) =>
    invoke<string>('get_workspace_branch_file_diff', {
      workspacePath,
      filePath,
      targetBranch: targetBranch ?? null,
    }),
  getCommitFileDiff: (workspacePath: string, commitHash: string, filePath: string) =>
    invoke<string>('get_commit_file_diff', { workspacePath, commitHash, filePath }),
  getBranchStatus: (workspacePath: string) => invoke<BranchStatus>('get_branch_status', { workspacePath }),
  listBranches: (workspacePath: string) => invoke<string[]>('list_branches', { workspacePath }),
  checkGitRepo: (path: string) => invoke<boolean>('check_git_repo', { path }),
  initGitRepo: (path: string) => invoke<null>('init_git_repo', { path }),
  getBranchCommits: (workspacePath: string, targetBranch?: string | null) =>
    invoke<BranchCommits>('get_branch_commits', { workspacePath, targetBranch: targetBranch ?? null }),
  getCommitFiles: (workspacePath: string, commitHash: string) =>
    invoke<FileChange[]>('get_commit_files', { workspacePath, commitHash }),

  // ---- Commits, merges, pulls, pushes and pull requests ----
  commitChanges: (agentId: string, message?: string | null, files?: string[] | null) =>
    invoke<CommitResult>('commit_changes', { agentId, message: message ?? null, files: files ?? null }),
  resetGitStatus: (agentId: string) => invoke<null>('reset_git_status', { agentId }),
  undoLastCommit: (agentId: string, expectedHash?: string | null) =>
    invoke<null>('undo_last_commit', { agentId, expectedHash: expectedHash ?? null }),
  undoLastMerge: (agentId: string) => invoke<null>('undo_last_merge', { agentId }),
  abortMerge: (agentId: string) => invoke<null>('abort_merge', { agentId }),
  getMergeState: (agentId: string) => invoke<MergeState>('get_merge_state', { agentId }),
  mergeAgent: (agentId: string, strategy?: MergeStrategy | string | null, message?: string | null) =>
    invoke<MergeResult>('merge_agent', { agentId, strategy: strategy ?? null, message: message ?? null }),
  mergeAllSafe: () => invoke<MergeAllSummary>('merge_all_safe'),
  cherryPickFiles: (agentId: string, files: string[], message?: string | null) =>
    invoke<CommitResult>('cherry_pick_files', { agentId, files, message: message ?? null }),
  createPr: (agentId: string, title?: string | null, body?: string | null) =>
    invoke<PrResult>('create_pr', { agentId, title: title ?? null, body: body ?? null }),
  pushBranch: (workspacePath: string, branch?: string | null, remote?: string | null) =>
    invoke<PushResult>('push_branch', { workspacePath, branch: branch ?? null, remote: remote ?? null }),
  pullBranch: (workspacePath: string) => invoke<PullResult>('pull_branch', { workspacePath }),
  abortPull: (workspacePath: string) => invoke<null>('abort_pull', { workspacePath }),
  createWorkspacePr: (workspacePath: string, targetBranch: string, title: string, body?: string | null) =>
    invoke<PrResult>('create_workspace_pr', { workspacePath, targetBranch, title, body: body ?? null }),
  resolvePullConflicts: (workspacePath: string) => invoke<AgentInfo>('resolve_pull_conflicts', { workspacePath }),
  resolveConflictsWithAgent: (agentId: string) => invoke<AgentInfo>('resolve_conflicts_with_agent', { agentId }),
  generateCommitMessage: (agentId: string, files?: string[] | null) =>
    invoke<null>('generate_commit_message', { agentId, files: files ?? null }),
  generateMergeMessage: (agentId: string) => invoke<null>('generate_merge_message', { agentId }),
  generatePrDescription: (agentId: string) => invoke<null>('generate_pr_description', { agentId }),
  generateWorkspacePrDescription: (workspacePath: string, targetBranch: string) =>
    invoke<null>('generate_workspace_pr_description', { workspacePath, targetBranch }),

  // ---- Session, preferences and layouts ----
  restoreSession: () => invoke<SessionData>('restore_session'),
  persistSession: (titles?: Record<string, string> | null, buffers?: Record<string, string[]> | null) =>
    invoke<null>('persist_session', { titles: titles ?? null, buffers: buffers ?? null }),
  clearSession: () => invoke<null>('clear_session'),
  /** A file the core set aside is reported to the user and read again (see pageFileRead.ts). */
  getPreferences: () => readPageFile<Preferences>('get_preferences'),
  savePreferences: (preferences: unknown) => invoke<null>('save_preferences', { preferences }),
  getLayouts: () => readPageFile<LayoutsRecord>('get_layouts'),
  saveLayouts: (layouts: unknown) => invoke<null>('save_layouts', { layouts }),

  // ---- Application shell: exit, temporary files ----
  /** May never settle: the core ends the program right after answering. */
  exitApp: () => invoke<null>('exit_app'),
  /** Sends the image's bytes as a plain array of numbers 0 to 255; resolves to the saved file's path. */
  saveClipboardImage: (data: Uint8Array | ArrayBuffer | ArrayLike<number>) =>
    invoke<string>('save_clipboard_image', { data: byteArray(data) }),
  cleanupTempFiles: (paths: string[]) => invoke<null>('cleanup_temp_files', { paths }),

  // ---- Project runs and review pipeline ----
  detectProject: (worktreePath: string) => invoke<ProjectInfo>('detect_project', { worktreePath }),
  runCommand: (agentId: string, command: string, cwd: string) =>
    invoke<string>('run_command', { agentId, command, cwd }),
  stopRun: (runId: string) => invoke<null>('stop_run', { runId }),
  getRunProcess: (agentId: string) => invoke<RunInfo | null>('get_run_process', { agentId }),
  checkPort: (port: number) => invoke<PortStatus>('check_port', { port }),
  killPortProcess: (port: number) => invoke<null>('kill_port_process', { port }),
  readGStackData: (workspace: string) => invoke<GStackData>('read_gstack_data', { workspace }),

  // ---- Crash guard and updates ----
  backupCurrentVersion: () => invoke<null>('backup_current_version'),
  getRollbackInfo: () => invoke<RollbackInfo | null>('get_rollback_info'),
  /** Looks for a newer version; the core holds a found one as its pending update. */
  checkForUpdate: () => invoke<FoundUpdateRecord | null>('check_for_update'),
  /** Downloads and verifies the pending update; progress comes as `update-download-progress`. */
  downloadUpdate: () => invoke<null>('download_update'),
  installUpdate: () => invoke<null>('install_update'),
  releaseUpdate: () => invoke<null>('release_update'),
  /** Starts the installed program anew in place of this process. */
  restartApp: () => invoke<null>('restart_app'),
} as const;

export type BackendApi = typeof backendApi;
