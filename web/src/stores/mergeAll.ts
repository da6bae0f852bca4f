// "Merge All Committed Agents": squash-merges every committed agent into its source branch, one
// after another, and stops at the first that fails. The status bar follows each merge; a run that
// stopped says where and why in a dialog that stays until the user dismisses it.
import { backendApi } from '../bridge/backendApi';
import { listenTo, MERGE_PROGRESS } from '../bridge/events';
import { droppingFailure } from '../bridge/invoke';
import type { MergeAllSummary } from '../types/git';
import { errorObjectMessage } from './agentSpawn';
import { useAgentStore } from './agentStore';
import { showConfirm } from './dialogStore';
import { create } from './state';

interface MergeAllState {
  running: boolean;
  /** Where the last run stopped, until the user dismisses it; null when it did not stop. */
  stop: string | null;
}

export const useMergeAllStore = create<MergeAllState>(() => ({ running: false, stop: null }));

export const MERGE_ALL_STOPPED_TITLE = 'Merge All Stopped';

export function hasCommittedAgents(): boolean {
  return useAgentStore.getState().agents.some((agent) => agent.git_status === 'Committed');
}

function plural(count: number, word: string): string {
  return `${count} ${word}${count === 1 ? '' : 's'}`;
}

/** Where a run stopped and what it left untried, or null when it merged every candidate. */
export function stopText(summary: MergeAllSummary, nameOf: (id: string) => string): string | null {
  if (summary.failed.length === 0) return null;
  // An agent merged whose user changes did not come back is listed as merged and as failed.
  const total = new Set([...summary.merged, ...[...summary.failed, ...summary.skipped].map(([id]) => id)]).size;
  const parts = [`Merged ${summary.merged.length} of ${total}.`];
  for (const [id, reason] of summary.failed) parts.push(`Stopped at ${nameOf(id)}: ${reason}.`);
  if (summary.skipped.length > 0) parts.push(`Not tried: ${summary.skipped.map(([id]) => nameOf(id)).join(', ')}.`);
  return parts.join(' ');
}

/** Asks, then merges every committed agent; never rejects. */
export async function mergeAllCommitted(): Promise<void> {
  if (useMergeAllStore.getState().running) return;
  const total = useAgentStore.getState().agents.filter((agent) => agent.git_status === 'Committed').length;
  if (total === 0) return;
  useMergeAllStore.setState({ running: true, stop: null });
  const confirmed = await showConfirm({
    title: 'Merge All Committed Agents',
    message: `Squash-merge ${plural(total, 'committed agent')} into their source branches, one after another? The run stops at the first merge that fails.`,
    okLabel: 'Merge All',
  });
  if (confirmed !== true) {
    useMergeAllStore.setState({ running: false });
    return;
  }
  const store = useAgentStore.getState();
  const names = new Map(store.agents.map((agent) => [agent.id, agent.name]));
  store.setStatusMessage(`Merging ${plural(total, 'committed agent')}...`);
  // Without the progress the run still goes on; its end is said all the same.
  const unlisten = await droppingFailure(
    listenTo(MERGE_PROGRESS, (payload) => {
      if (typeof payload?.current !== 'number') return;
      useAgentStore.getState().setStatusMessage(`Merged ${payload.current} of ${payload.total}: ${payload.agent_name}`);
    }),
  );
  try {
    const summary = await backendApi.mergeAllSafe();
    const stop = stopText(summary, (id) => names.get(id) ?? id);
    useMergeAllStore.setState({ stop });
    useAgentStore
      .getState()
      .setStatusMessage(stop === null ? `Merged ${plural(summary.merged.length, 'agent')}` : 'Merge all stopped');
  } catch (reason) {
    useMergeAllStore.setState({ stop: errorObjectMessage(reason, 'Merge all failed') });
    useAgentStore.getState().setStatusMessage('Merge all failed');
  } finally {
    unlisten?.();
    useMergeAllStore.setState({ running: false });
  }
}
