// Records of the git commands (snake_case members as the core writes them).

export type FileChangeStatus = 'Added' | 'Modified' | 'Deleted' | 'Renamed' | 'Unknown';

export interface FileChange {
  path: string;
  insertions: number;
  deletions: number;
  status: FileChangeStatus;
  committed: boolean;
}

export interface WorktreeDiff {
  agent_id: string;
  worktree_path: string;
  changes: FileChange[];
  total_insertions: number;
  total_deletions: number;
}

export interface BranchStatus {
  ahead: number;
  behind: number;
  local_branch: string;
  remote_branch: string | null;
  has_remote: boolean;
  /** The remote a Push goes to; null without a remote. */
  push_remote?: string | null;
}

export interface CommitInfo {
  hash: string;
  short_hash: string;
  message: string;
  body: string;
  author: string;
  /** Unix seconds. */
  timestamp: number;
}

export interface BranchCommits {
  ahead: CommitInfo[];
  behind: CommitInfo[];
}

export interface CommitResult {
  hash: string;
  message: string;
  files_changed: number;
}

export type ConflictType = 'BothModified' | 'DeletedByUs' | 'DeletedByThem' | 'AddedByBoth';

export interface ConflictInfo {
  file_path: string;
  conflict_type: ConflictType;
}

/**
 * One of three shapes: success with `commit_hash`; failure with a non-empty `conflicts` list;
 * failure with `error` (or null). After a success `error` may still tell that the user's own
 * changes, put aside for the merge, could not be put back (they stay in the stash).
 */
export interface MergeResult {
  success: boolean;
  commit_hash: string | null;
  /** Never an empty list: no conflicts is null. */
  conflicts: ConflictInfo[] | null;
  error: string | null;
  /** With conflicts: the merge's state as it stopped, before anyone could touch it. */
  fingerprint?: string;
}

/** An agent id and the reason it failed or was skipped. */
export type MergeAllEntry = [agentId: string, reason: string];

export interface MergeAllSummary {
  merged: string[];
  skipped: MergeAllEntry[];
  failed: MergeAllEntry[];
}

export interface PrResult {
  success: boolean;
  url: string | null;
  number: number | null;
  title: string | null;
  error: string | null;
}

export interface PushResult {
  success: boolean;
  remote: string;
  branch: string;
  error: string | null;
}

/**
 * One of three shapes: success; failure with a non-empty `conflicts` list (the folder stays in
 * the merge or rebase until it is committed or `abort_pull` runs); failure with git's `error`.
 */
export interface PullResult {
  success: boolean;
  conflicts: ConflictInfo[] | null;
  error: string | null;
}

/**
 * `get_merge_state`: whether a merge is in progress in the agent's workspace, and a fingerprint of
 * its state (null when none is): equal fingerprints mean nobody touched the merge in between.
 */
export interface MergeState {
  in_progress: boolean;
  fingerprint: string | null;
}

/** The strategy the page sends to `merge_agent`: "MergeCommit" merges, anything else squashes. */
export type MergeStrategy = 'Squash' | 'MergeCommit';
