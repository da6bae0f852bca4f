// Shared pieces of the page tests that drive agents: agent records, a fresh agent store, the
// in-memory transport and a stand-in user who answers the confirmation dialogs.
import { configure } from '@testing-library/react';
import { memoryTransport } from '../bridge/transport';
import { resolveDialog, useDialogStore, type DialogAnswer } from '../stores/dialogStore';
import { useAgentStore } from '../stores/agentStore';
import { initialAgentState } from '../stores/agentStoreState';
import type { AgentInfo, StoreAgent } from '../types/agent';
import type { WorktreeDiff } from '../types/git';

// The panel tests wait for conditions; on a loaded machine a condition may take seconds to hold.
configure({ asyncUtilTimeout: 15_000 });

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

/** Empties the agent store and the transport, and puts these agents into the store. */
export function resetWith(agents: AgentInfo[] = []): StoreAgent[] {
  memoryTransport.reset();
  useAgentStore.setState(initialAgentState(new Set()));
  for (const agent of agents) useAgentStore.getState().addAgent(agent);
  return useAgentStore.getState().agents as StoreAgent[];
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

export interface AskedDialog {
  title: string;
  message: string;
  okLabel: string;
  cancelLabel: string;
}

/**
 * Answers every dialog as it appears with the next of `answers` (null, a dismissal, once they run
 * out) and records what was asked. Call the returned `stop` when done.
 */
export function answerDialogs(answers: DialogAnswer[]): { asked: AskedDialog[]; stop: () => void } {
  const asked: AskedDialog[] = [];
  const pending = [...answers];
  const answerCurrent = () => {
    const current = useDialogStore.getState().current;
    if (!current) return;
    asked.push({
      title: current.title,
      message: current.message,
      okLabel: current.okLabel,
      cancelLabel: current.cancelLabel,
    });
    resolveDialog(pending.length > 0 ? (pending.shift() as DialogAnswer) : null);
  };
  const unsubscribe = useDialogStore.subscribe(() => queueMicrotask(answerCurrent));
  answerCurrent();
  return { asked, stop: unsubscribe };
}
