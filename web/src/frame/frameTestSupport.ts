// Shared set-up for the frame's tests: agent records and a clean store, services and host.
import { memoryTransport } from '../bridge/transport';
import { resetFrameServices } from './frameServices';
import { useAgentStore } from '../stores/agentStore';
import { initialAgentState, toStoreAgent } from '../stores/agentStoreState';
import type { AgentInfo, StoreAgent } from '../types/agent';

export function storeAgent(id: string, overrides: Partial<AgentInfo> = {}): StoreAgent {
  return toStoreAgent({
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
  });
}

export function resetFrameTestState(): void {
  useAgentStore.setState(initialAgentState(new Set()));
  resetFrameServices();
  memoryTransport.reset();
}
