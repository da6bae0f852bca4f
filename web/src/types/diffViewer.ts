// The request that opens a one-file diff viewer, as the panels send it and the dock reads it.

export interface BranchDiffTarget {
  workspacePath: string;
  targetBranch: string;
}

export interface CommitDiffTarget {
  workspacePath: string;
  commitHash: string;
}

/** The detail of the open-diff-viewer window event. */
export interface OpenDiffViewerRequest {
  agentId?: string;
  filePath: string;
  branchDiff?: BranchDiffTarget;
  commitDiff?: CommitDiffTarget;
}
