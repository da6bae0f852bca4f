// Agent, run and diff records for page tests: agentInfo with neutral defaults, and the
// workspace agents built on it.
import type { AgentInfo } from '../types/agent';
import type { WorktreeDiff } from '../types/git';
import type { RunInfo } from '../types/records';

export function agentInfo(overrides: Partial<AgentInfo> & { id: string }): AgentInfo {
  return {
    name: `Agent ${overrides.id}`,
    state: { type: 'Init' },
    agent_type: 'ClaudeCode',
    workspace_path: null,
    worktree_path: null,
    started_at: '2026-01-01T00:00:00Z',
    files_changed: 0,
    source_branch: null,
    worktree_branch: null,
    git_status: 'None',
    commit_hash: null,
    pr_url: null,
    pre_merge_hash: null,
    merge_timestamp: null,
    ...overrides,
  };
}

/** A workspace agent in /repo with a worktree on its own branch. */
export function workspaceAgent(id: string, overrides: Partial<AgentInfo> = {}): AgentInfo {
  return agentInfo({
    id,
    workspace_path: '/repo',
    worktree_path: `/repo/.worktrees/vorn/${id}`,
    worktree_branch: `vorn/${id}`,
    source_branch: 'main',
    ...overrides,
  });
}

/** A workspace agent at C:\\repo as the desktop reports it, with a worktree on its own branch. */
export function agentRecord(id: string, overrides: Partial<AgentInfo> = {}): AgentInfo {
  return agentInfo({
    id,
    workspace_path: 'C:\\repo',
    worktree_path: `C:\\repo\\.worktrees\\vorn\\${id}`,
    started_at: '2026-03-01T09:15:02Z',
    source_branch: 'main',
    worktree_branch: `vorn/${id}`,
    ...overrides,
  });
}

export function runRecord(runId: string, agentId: string, overrides: Partial<RunInfo> = {}): RunInfo {
  return {
    run_id: runId,
    agent_id: agentId,
    command: 'npm run dev',
    cwd: '/repo',
    health: 'Starting',
    detected_urls: [],
    retry_count: 0,
    ...overrides,
  };
}

export function diffOf(agentId: string, files: Array<[string, number, number]>): WorktreeDiff {
  return {
    agent_id: agentId,
    worktree_path: '',
    changes: files.map(([path, insertions, deletions]) => ({
      path,
      insertions,
      deletions,
      status: 'Modified',
      committed: false,
    })),
    total_insertions: files.reduce((sum, [, insertions]) => sum + insertions, 0),
    total_deletions: files.reduce((sum, [, , deletions]) => sum + deletions, 0),
  };
}
