// Agent records for page tests.
import type { AgentInfo } from '../types/agent';
import type { RunInfo } from '../types/records';

export function agentRecord(id: string, overrides: Partial<AgentInfo> = {}): AgentInfo {
  return {
    id,
    name: `Agent ${id}`,
    state: { type: 'Init' },
    agent_type: 'ClaudeCode',
    workspace_path: 'C:\\repo',
    worktree_path: `C:\\repo\\.worktrees\\vorn\\${id}`,
    started_at: '2026-03-01T09:15:02Z',
    files_changed: 0,
    source_branch: 'main',
    worktree_branch: `vorn/${id}`,
    git_status: 'None',
    commit_hash: null,
    pr_url: null,
    pre_merge_hash: null,
    merge_timestamp: null,
    ...overrides,
  };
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
