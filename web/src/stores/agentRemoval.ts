// The page's actions that end agents: killing one agent, several, all or a workspace's, removing
// idle agents, restarting a workspace's finished agents and removing a workspace group. Removing
// an agent deletes its worktree and its branch, so before anything is removed the user is asked
// whenever an agent still works, has uncommitted files, or has committed work on its branch that
// is not merged.
import { backendApi } from '../bridge/backendApi';
import { droppingFailure, ignoreFailure } from '../lib/failures';
import { normalizePath } from '../lib/agentUtils';
import { entryOf } from '../lib/copyOnWrite';
import { showConfirm } from './dialogStore';
import { showToast } from './toastStore';
import { isAgentWorking, useAgentStore } from './agentStore';
import type { StoreAgent } from '../types/agent';
import type { WorktreeDiff } from '../types/git';
import { errorObjectMessage, quickSpawn } from './agentSpawn';

function isWorkspaceAgent(agent: StoreAgent): boolean {
  return typeof agent.workspace_path === 'string' && agent.workspace_path.length > 0;
}

function plural(count: number, word: string): string {
  return `${count} ${word}${count > 1 ? 's' : ''}`;
}

/** What removing an agent would throw away. */
export interface AtRisk {
  working: boolean;
  /** The uncommitted files, or null when there are none or they could not be read. */
  uncommitted: WorktreeDiff | null;
  /** Committed work on the agent's branch that no merge or pull request has taken. */
  unmerged: { diff: WorktreeDiff | null } | null;
  /**
   * A diff of the agent could not be read, so work may be at risk that nobody has seen: the
   * question is asked all the same rather than assuming there is none.
   */
  unchecked: boolean;
}

type DiffRead = WorktreeDiff | 'unreadable';

function readDiff(read: () => Promise<WorktreeDiff>): Promise<DiffRead> {
  return droppingFailure(read(), 'unreadable');
}

function withChanges(diff: DiffRead | null): WorktreeDiff | null {
  return diff !== null && diff !== 'unreadable' && Array.isArray(diff.changes) && diff.changes.length > 0 ? diff : null;
}

/**
 * The uncommitted files, and the committed work while the agent's branch exists and its work has
 * neither been merged nor pushed for a pull request: the git state says Committed (commits whose
 * files the diff may not show) or the branch differs from the branch it started from.
 */
async function workAtRisk(agent: StoreAgent): Promise<Omit<AtRisk, 'working'>> {
  const branchMatters =
    Boolean(agent.worktree_branch) && agent.git_status !== 'Merged' && agent.git_status !== 'PrCreated';
  const [diff, branchDiff] = await Promise.all([
    readDiff(() => backendApi.getDiff(agent.id)),
    branchMatters ? readDiff(() => backendApi.getBranchDiff(agent.id)) : Promise.resolve(null),
  ]);
  const committed = withChanges(branchDiff);
  const unmerged = committed
    ? { diff: committed }
    : branchMatters && agent.git_status === 'Committed'
      ? { diff: null }
      : null;
  const unchecked = diff === 'unreadable' || (branchDiff === 'unreadable' && unmerged === null);
  return { uncommitted: withChanges(diff), unmerged, unchecked };
}

export async function assessAgent(agent: StoreAgent): Promise<AtRisk> {
  const { agentTaskStartedAt, agentLastOutput } = useAgentStore.getState();
  const working = isAgentWorking(agent, agentTaskStartedAt, agentLastOutput);
  if (!isWorkspaceAgent(agent)) return { working, uncommitted: null, unmerged: null, unchecked: false };
  return { working, ...(await workAtRisk(agent)) };
}

function cleanupPastedImages(agentIds: readonly string[]): void {
  const { agentTempFiles } = useAgentStore.getState();
  for (const id of agentIds) {
    const files = entryOf(agentTempFiles, id);
    if (files && files.length > 0) ignoreFailure(backendApi.cleanupTempFiles([...files]));
  }
}

/** How long the note of a kept branch stays: long enough to read and write down its name. */
const KEPT_BRANCH_NOTE_MS = 12000;

/**
 * Removes the agent. Commits that only its worktree's detached HEAD held are kept on a new branch
 * by the core; the user is told its name.
 */
export async function removeAgentNamingKeptWork(agentId: string): Promise<void> {
  const answer = await backendApi.removeAgent(agentId);
  if (answer && typeof answer.kept_branch === 'string') {
    showToast(
      `The agent's commits outside its branch are kept on branch ${answer.kept_branch}`,
      'info',
      KEPT_BRANCH_NOTE_MS,
    );
  }
}

/** Removes agents one after the other, so the core sees one removal at a time; failures dropped. */
async function removeInOrder(agentIds: readonly string[]): Promise<void> {
  for (const id of agentIds) {
    await droppingFailure(removeAgentNamingKeptWork(id));
  }
}

async function confirmKill(title: string, message: string): Promise<boolean> {
  return (await showConfirm({ title, message, okLabel: 'Kill' })) === true;
}

/** The question asked when an agent's work could not be looked at: removal fails closed. */
export function confirmUncheckedKill(): Promise<boolean> {
  const message =
    'Vorn could not check this agent for uncommitted work: its changes could not be read. ' +
    'Killing the agent deletes its worktree and branch. Kill anyway?';
  return confirmKill('Could not check for uncommitted work', message);
}

/** Kills one agent after asking about running work, uncommitted files and unmerged commits. */
export async function removeAgentWithConfirm(agentId: string): Promise<void> {
  const agent = useAgentStore.getState().agents.find((candidate) => candidate.id === agentId);
  if (!agent) return;
  const { agentTaskStartedAt, agentLastOutput } = useAgentStore.getState();
  if (isAgentWorking(agent, agentTaskStartedAt, agentLastOutput)) {
    if (!(await confirmKill('Agent is working', 'This agent is still working. Kill anyway?'))) return;
  }
  if (isWorkspaceAgent(agent)) {
    const { uncommitted, unmerged, unchecked } = await workAtRisk(agent);
    if (unchecked && !(await confirmUncheckedKill())) return;
    if (uncommitted) {
      const count = uncommitted.changes.length;
      const message =
        `This agent has ${plural(count, 'uncommitted file')} ` +
        `(+${uncommitted.total_insertions}/-${uncommitted.total_deletions}). Kill anyway?`;
      if (!(await confirmKill('Uncommitted changes', message))) return;
    }
    if (unmerged) {
      const diff = unmerged.diff;
      const what = diff
        ? `${plural(diff.changes.length, 'committed file')} (+${diff.total_insertions}/-${diff.total_deletions})`
        : 'commits';
      const message =
        `This agent's branch has ${what} that ${diff && diff.changes.length === 1 ? 'is' : 'are'} not merged. ` +
        'Killing the agent deletes its branch. Kill anyway?';
      if (!(await confirmKill('Unmerged commits', message))) return;
    }
  }
  cleanupPastedImages([agentId]);
  const store = useAgentStore.getState();
  store.setStatusMessage('Killing agent...');
  try {
    await removeAgentNamingKeptWork(agentId);
    useAgentStore.getState().setStatusMessage('Agent killed');
  } catch (reason) {
    useAgentStore.getState().setStatusMessage(errorObjectMessage(reason, 'Failed to kill agent'));
  }
}

/**
 * Asks once before several agents are removed, when any of them works or has uncommitted or
 * unmerged work; answers whether to go on.
 */
async function confirmRemovalOf(agents: readonly StoreAgent[], title: string, okLabel: string): Promise<boolean> {
  const risks = await Promise.all(agents.map(assessAgent));
  const working = risks.filter((risk) => risk.working).length;
  const uncommitted = risks.filter((risk) => risk.uncommitted !== null).length;
  const unmerged = risks.filter((risk) => risk.unmerged !== null).length;
  const unchecked = risks.filter((risk) => risk.unchecked).length;
  if (working === 0 && uncommitted === 0 && unmerged === 0 && unchecked === 0) return true;
  const parts: string[] = [];
  if (working > 0) parts.push(`${working} still working`);
  if (uncommitted > 0) parts.push(`${uncommitted} with uncommitted changes`);
  if (unmerged > 0) parts.push(`${unmerged} with unmerged commits`);
  if (unchecked > 0) parts.push(`${unchecked} that could not be checked for uncommitted work`);
  const message = `${plural(agents.length, 'agent')} (${parts.join(', ')}). ${title}?`;
  return (await showConfirm({ title, message, okLabel })) === true;
}

/** Kills several agents after one question; answers true when they were removed. */
export async function removeAgentsWithConfirm(
  agents: readonly StoreAgent[],
  title: string,
  okLabel: string,
): Promise<boolean> {
  if (agents.length === 0) return false;
  if (!(await confirmRemovalOf(agents, title, okLabel))) return false;
  const ids = agents.map((agent) => agent.id);
  cleanupPastedImages(ids);
  await removeInOrder(ids);
  return true;
}

export async function removeAllAgents(): Promise<void> {
  const { agents } = useAgentStore.getState();
  if (agents.length === 0) return;
  useAgentStore.getState().setStatusMessage('Killing all agents...');
  const done = await removeAgentsWithConfirm(agents, 'Kill all agents', 'Kill All');
  useAgentStore.getState().setStatusMessage(done ? 'All agents killed' : null);
}

function agentsOfWorkspace(workspacePath: string): StoreAgent[] {
  const key = normalizePath(workspacePath);
  return useAgentStore
    .getState()
    .agents.filter((agent) => isWorkspaceAgent(agent) && normalizePath(agent.workspace_path as string) === key);
}

export async function removeAllInWorkspace(workspacePath: string): Promise<void> {
  const agents = agentsOfWorkspace(workspacePath);
  if (agents.length === 0) return;
  useAgentStore.getState().setStatusMessage('Killing workspace agents...');
  const done = await removeAgentsWithConfirm(agents, 'Kill all agents', 'Kill All');
  useAgentStore.getState().setStatusMessage(done ? 'Workspace agents killed' : null);
}

/** Removes the workspace's idle agents; asks only when one of them has work that would be lost. */
export async function removeIdleInWorkspace(workspacePath: string): Promise<void> {
  const idle = agentsOfWorkspace(workspacePath).filter((agent) => agent._state === 'idle');
  if (idle.length === 0) return;
  if (!(await confirmRemovalOf(idle, 'Remove idle agents', 'Remove'))) return;
  for (const agent of idle) {
    cleanupPastedImages([agent.id]);
    await droppingFailure(removeAgentNamingKeptWork(agent.id));
  }
  useAgentStore.getState().setStatusMessage(`Removed ${plural(idle.length, 'idle agent')}`);
}

/**
 * Replaces the workspace's finished and failed agents by fresh ones of the same type; asks only
 * when one of them has work that would be lost. Nothing of the old agents is resumed.
 */
export async function restartAllInWorkspace(workspacePath: string): Promise<void> {
  const finished = agentsOfWorkspace(workspacePath).filter(
    (agent) => agent._state === 'idle' || agent._state === 'error',
  );
  if (finished.length === 0) return;
  if (!(await confirmRemovalOf(finished, 'Restart all', 'Restart'))) return;
  const replacements = finished.map((agent) => ({ workspace: agent.workspace_path, type: agent.agent_type }));
  await removeInOrder(finished.map((agent) => agent.id));
  for (const { workspace, type } of replacements) {
    if (workspace) await quickSpawn(workspace, type);
  }
  useAgentStore.getState().setStatusMessage(`Restarted ${plural(finished.length, 'agent')}`);
}

/** Kills the workspace's agents (after one question) and drops its group from the sidebar. */
export async function removeWorkspace(workspacePath: string): Promise<void> {
  const agents = agentsOfWorkspace(workspacePath);
  if (agents.length > 0 && !(await removeAgentsWithConfirm(agents, 'Remove workspace', 'Remove'))) return;
  const key = normalizePath(workspacePath);
  const removed = new Set(agents.map((agent) => agent.id));
  useAgentStore.setState((state) => {
    const collapsed = new Set(state.collapsedWorkspaces);
    collapsed.delete(key);
    return {
      workspaceOrder: state.workspaceOrder.filter((path) => path !== key),
      collapsedWorkspaces: collapsed,
      selectedAgentId:
        state.selectedAgentId !== null && removed.has(state.selectedAgentId) ? null : state.selectedAgentId,
    };
  });
  useAgentStore.getState().setStatusMessage('Workspace removed');
}
