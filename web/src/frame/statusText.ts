// The texts of the status bar and the state announcer, worked out from the stores' values.
import { isActiveWorkspaceAgent } from '../lib/agentUtils';
import type { StoreAgent } from '../types/agent';
import type { UpdateStatus } from '../stores/updateStore';

/** What the status bar reads of the update store. */
export interface UpdateView {
  status: UpdateStatus;
  /** Whole percent of the download. */
  progress: number;
  /** When the download completed, in ms since the epoch, else null. */
  readySince: number | null;
  /** Why the last download or install failed, else null or absent. */
  failure?: string | null;
}

/** The status bar counts an agent as working for this long after its last output. */
export const STATUS_WORKING_WINDOW_MS = 8000;
/** A status message is shown for this long from its arrival. */
export const STATUS_MESSAGE_MS = 2000;
/** A downloaded update offers a restart once it has waited this long. */
export const RESTART_OFFER_AFTER_MS = 24 * 60 * 60 * 1000;

/** Agents running a task whose output is missing yet or less than 8 s old, in store order. */
export function workingAgents(
  agents: readonly StoreAgent[],
  taskStartedAt: Readonly<Record<string, number>>,
  lastOutput: Readonly<Record<string, number>>,
  now: number,
): StoreAgent[] {
  return agents.filter((agent) => {
    if (agent._state !== 'init' || !Object.hasOwn(taskStartedAt, agent.id)) return false;
    if (!Object.hasOwn(lastOutput, agent.id)) return true;
    return now - lastOutput[agent.id] < STATUS_WORKING_WINDOW_MS;
  });
}

/** "3 agents (2 Claude, 1 Codex) · 1 working · 4 files changed" and its shorter forms. */
export function agentSummary(agents: readonly StoreAgent[], working: number): string {
  const codex = agents.filter((agent) => agent.agent_type === 'Codex').length;
  const claude = agents.length - codex;
  const files = agents.filter(isActiveWorkspaceAgent).reduce((sum, agent) => sum + (agent.files_changed ?? 0), 0);
  let text = `${agents.length} ${agents.length === 1 ? 'agent' : 'agents'}`;
  if (claude > 0 && codex > 0) text += ` (${claude} Claude, ${codex} Codex)`;
  text += ` · ${working} working`;
  if (files > 0) text += ` · ${files} files changed`;
  return text;
}

export type UpdateNotice = { kind: 'text'; text: string; tone: 'faint' | 'normal' } | { kind: 'restart'; text: string };

/** The update's state as the status bar's left end shows it, or null for none. */
export function updateNotice(update: UpdateView, now: number): UpdateNotice | null {
  switch (update.status) {
    case 'checking':
      return { kind: 'text', text: 'Checking for updates...', tone: 'faint' };
    case 'downloading':
      return { kind: 'text', text: `Downloading update... ${update.progress}%`, tone: 'normal' };
    case 'ready':
      if (update.readySince !== null && now - update.readySince > RESTART_OFFER_AFTER_MS) {
        return { kind: 'restart', text: 'Restart to update' };
      }
      return { kind: 'text', text: 'Update ready — will install on restart', tone: 'normal' };
    case 'error':
      return update.failure ? { kind: 'text', text: `Update failed: ${update.failure}`, tone: 'normal' } : null;
    default:
      return null;
  }
}

const STATE_ANNOUNCEMENTS: Readonly<Record<string, string>> = {
  init: 'active',
  idle: 'finished',
  error: 'encountered an error',
};

/**
 * Compares each agent's state with the one remembered for it and remembers the new one. Answers
 * the text for the last agent whose state changed, or null when none did; an agent seen for the
 * first time is only remembered.
 */
export function announceStateChanges(remembered: Map<string, string>, agents: readonly StoreAgent[]): string | null {
  let announcement: string | null = null;
  for (const agent of agents) {
    const previous = remembered.get(agent.id);
    if (previous !== undefined && previous !== agent._state) {
      announcement = `${agent.name} is now ${STATE_ANNOUNCEMENTS[agent._state] ?? agent._state}`;
    }
    remembered.set(agent.id, agent._state);
  }
  return announcement;
}
