// Bringing the last session back at page start: every saved agent is started again in resume mode
// in its old folder, a few at a time, with its saved terminal contents in front of the new output;
// then the default and available agent types are loaded and orphaned worktrees cleaned. An agent
// whose resume fails stays in the session (the core keeps it) and is listed with its reason.
import { backendApi } from '../bridge/backendApi';
import { failureText } from '../bridge/invoke';
import { droppingFailure, ignoreFailure } from '../lib/failures';
import { recentWorkspacesOf } from '../frame/actionRegistry';
import { initAvailableAgentTypes, initDefaultAgentType } from '../stores/agentActions';
import { useAgentStore } from '../stores/agentStore';
import { showConfirm } from '../stores/dialogStore';
import { useResumeFailureStore } from '../stores/resumeFailureStore';
import { showToast } from '../stores/toastStore';
import type { PersistedAgent, SessionData } from '../types/records';
import { noteAgentsInFile } from './sessionSave';
import { conversationSize } from '../lib/conversationSize';

const ESC = '\x1b';

/** How many saved agents start at the same time. */
export const RESUME_CONCURRENCY = 3;
/** More saved agents than this are started only when the user says so. */
export const MAX_AGENTS_RESUMED_WITHOUT_ASKING = 100;

export function notStartedReason(count: number): string {
  return `Not resumed: the session holds ${count} agents, more than the ${MAX_AGENTS_RESUMED_WITHOUT_ASKING} Vorn starts without asking`;
}

/** Written after a restored terminal's saved contents: a dim line of its own. */
export const RESTORED_BANNER = `\r\n${ESC}[0m${ESC}[2m── Session restored ──${ESC}[0m\r\n\r\n`;

export function resumeFailureChunk(message: string): string {
  return `\r\n${ESC}[31m✗ Failed to resume: ${message}${ESC}[0m\r\n`;
}

export function resumeLogLine(saved: PersistedAgent): string {
  const { info, session_id: sessionId } = saved;
  const resume = sessionId ? `--resume ${sessionId.slice(0, 8)}...` : '--continue';
  const folder = info.worktree_path || info.workspace_path || '<free agent>';
  return `[session-restore] ${info.name}: ${resume}, cwd=${folder}`;
}

export function restoreSummary(resumed: number, failed: number): string | null {
  const parts: string[] = [];
  if (resumed > 0) parts.push(`${resumed} resumed`);
  if (failed > 0) parts.push(`${failed} could not be resumed`);
  return parts.length > 0 ? parts.join(', ') : null;
}

function unique(values: readonly string[]): string[] {
  return [...new Set(values)];
}

function workspacesOf(paths: ReadonlyArray<string | null | undefined>): string[] {
  return paths.filter((path): path is string => typeof path === 'string' && path.length > 0);
}

// A session file this version cannot read is kept (the core sets it aside at the next save), and
// the user hears of it; a missing file is the normal first start and says nothing.
function reportUnreadable(reason: unknown): void {
  const text = failureText(reason, '');
  if (text.startsWith('Corrupt session data: ')) {
    showToast(`The last session could not be restored. ${text}`, 'error', 10_000);
  }
}

/** The ids of the agents the core runs now; none when it cannot tell. */
async function runningAgentIds(): Promise<Set<string>> {
  const running = await droppingFailure(backendApi.getAgents());
  return new Set(Array.isArray(running) ? running.map((agent) => agent.id) : []);
}

/** Starts the saved agent again; a failure lists it (with its reason) among the failed resumes. */
export async function resumeAgent(saved: PersistedAgent): Promise<boolean> {
  const store = useAgentStore.getState();
  const { info } = saved;
  if (saved.terminal_buffer.length > 0) store.replaceOutput(info.id, [...saved.terminal_buffer, RESTORED_BANNER]);
  console.info(resumeLogLine(saved));
  try {
    await backendApi.spawnAgent(
      info.workspace_path ?? null,
      '',
      info.name,
      info.agent_type,
      true,
      info.id,
      undefined,
      saved.session_id ?? undefined,
      info.worktree_path ?? undefined,
      conversationSize(),
    );
    if (saved.title) useAgentStore.getState().setAgentTitle(info.id, saved.title);
    useResumeFailureStore.getState().forget(info.id);
    return true;
  } catch (reason) {
    const message = failureText(reason, String(reason));
    console.error(`[session-restore] Failed to resume ${info.name}: ${message}`);
    useAgentStore.getState().appendOutputChunks(info.id, [resumeFailureChunk(message)]);
    useResumeFailureStore.getState().setFailure(saved, message);
    return false;
  }
}

/** Runs work for every item, at most `limit` at a time, in item order; stops taking items once `isActive` is false. */
async function eachAtMost<T>(
  items: readonly T[],
  limit: number,
  isActive: () => boolean,
  work: (item: T) => Promise<void>,
): Promise<void> {
  let next = 0;
  const worker = async () => {
    while (next < items.length && isActive()) {
      const item = items[next++];
      await work(item);
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
}

/** Agents resumed side by side arrive in any order: the list shows them in their saved order. */
function keepSavedOrder(savedIds: readonly string[]): void {
  const rank = new Map(savedIds.map((id, index) => [id, index]));
  const { agents } = useAgentStore.getState();
  const at = (id: string) => rank.get(id) ?? savedIds.length;
  const ordered = [...agents].sort((a, b) => at(a.id) - at(b.id));
  if (ordered.some((agent, index) => agent !== agents[index])) useAgentStore.setState({ agents: ordered });
}

/** Whether to start this many saved agents: asks when there are more than the program starts unasked. */
async function mayStartAll(count: number): Promise<boolean> {
  if (count <= MAX_AGENTS_RESUMED_WITHOUT_ASKING) return true;
  const answer = await showConfirm({
    title: 'Resume Agents',
    message:
      `The saved session holds ${count} agents, more than the ${MAX_AGENTS_RESUMED_WITHOUT_ASKING} ` +
      'Vorn starts without asking. Start them all now? Agents that are not started stay in the session, ' +
      'listed in the sidebar to resume or remove.',
    okLabel: 'Resume All',
    cancelLabel: 'Not Now',
    // Enter alone must not start this many programs.
    focused: 'cancel',
  });
  return answer === true;
}

async function cleanupOrphans(savedIds: readonly string[], savedWorkspaces: readonly string[]): Promise<void> {
  const preferences = await droppingFailure(backendApi.getPreferences(), null);
  const { agents } = useAgentStore.getState();
  const paths = unique([
    ...workspacesOf(agents.map((agent) => agent.workspace_path)),
    ...recentWorkspacesOf(preferences),
    ...savedWorkspaces,
  ]);
  if (paths.length === 0) return;
  // Every saved agent counts as active, resumed or not: its worktree may still hold its work.
  const activeIds = unique([...agents.map((agent) => agent.id), ...savedIds]);
  ignoreFailure(backendApi.cleanupOrphanWorktrees(paths, activeIds));
}

/**
 * Lists the saved chains, resumes the saved agents that do not run yet and reports the outcome.
 * Fills `savedIds` and `savedWorkspaces` as it reads them, for the clean-up that follows.
 */
async function resumeSession(
  session: SessionData | null,
  isActive: () => boolean,
  savedIds: string[],
  savedWorkspaces: string[],
): Promise<void> {
  if (session && Array.isArray(session.chains) && session.chains.length > 0) {
    useAgentStore.getState().setChains(session.chains);
  }
  const agents = session && Array.isArray(session.agents) ? session.agents : [];
  savedIds.push(...agents.map((saved) => saved.info.id));
  savedWorkspaces.push(...unique(workspacesOf(agents.map((saved) => saved.info.workspace_path))));
  // A reloaded page (after a crash of the web process) finds the saved agents still running in
  // the core: they are listed as they are, not started again over themselves.
  const running = await runningAgentIds();
  const toResume = agents.filter((saved) => !running.has(saved.info.id));
  let resumed = 0;
  let failed = 0;
  if (await mayStartAll(toResume.length)) {
    await eachAtMost(toResume, RESUME_CONCURRENCY, isActive, async (saved) => {
      if (await resumeAgent(saved)) resumed++;
      else failed++;
    });
  } else {
    const reason = notStartedReason(toResume.length);
    for (const saved of toResume) useResumeFailureStore.getState().setFailure(saved, reason);
  }
  if (isActive()) {
    keepSavedOrder(savedIds);
    // The core keeps the agents that did not start in the file too.
    noteAgentsInFile(resumed + useResumeFailureStore.getState().failures.length);
    const summary = restoreSummary(resumed, failed);
    if (summary !== null) useAgentStore.getState().setStatusMessage(summary);
  }
}

/**
 * Runs the restore once; `isActive` turns false when the page unmounts the hook, after which no
 * further agent is resumed and nothing more is reported.
 */
export async function runSessionRestore(isActive: () => boolean): Promise<void> {
  useAgentStore.getState().setIsRestoring(true);
  let session: SessionData | null = null;
  try {
    session = await backendApi.restoreSession();
  } catch (reason) {
    reportUnreadable(reason);
  }
  if (!isActive()) return;

  const savedIds: string[] = [];
  const savedWorkspaces: string[] = [];
  // Anything that fails on the way ends the restore quietly.
  await droppingFailure(resumeSession(session, isActive, savedIds, savedWorkspaces));

  if (isActive()) useAgentStore.getState().setIsRestoring(false);
  ignoreFailure(initDefaultAgentType());
  ignoreFailure(initAvailableAgentTypes());
  if (isActive()) await cleanupOrphans(savedIds, savedWorkspaces);
}
