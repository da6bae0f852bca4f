// Shared set-up for tests of the page's frame: a clean agent store, dialog queue and stand-in
// transport, and agent records as the core sends them.
import { act } from '@testing-library/react';
import { memoryTransport } from '../bridge/transport';
import { useAgentStore } from '../stores/agentStore';
import { initialAgentState } from '../stores/agentStoreState';
import { resolveDialog, useDialogStore } from '../stores/dialogStore';
import type { AgentInfo } from '../types/agent';

export function resetPageState(): void {
  memoryTransport.reset();
  useAgentStore.setState(initialAgentState(new Set()));
  while (useDialogStore.getState().current) resolveDialog(null);
}

export function agentRecord(id: string, overrides: Partial<AgentInfo> = {}): AgentInfo {
  return {
    id,
    name: `Agent ${id}`,
    state: { type: 'Init' },
    agent_type: 'ClaudeCode',
    workspace_path: '/work/repo',
    worktree_path: `/work/repo/.worktrees/vorn/${id}`,
    started_at: '2025-01-01T00:00:00Z',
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

export function addAgents(...records: AgentInfo[]): void {
  act(() => {
    for (const record of records) useAgentStore.getState().addAgent(record);
  });
}

/** Answers the dialog on screen, as the user would. */
export function answerDialog(answer: string | boolean | null): void {
  act(() => resolveDialog(answer));
}
