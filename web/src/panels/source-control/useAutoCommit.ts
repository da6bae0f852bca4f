// Before a merge or a pull request the agent's uncommitted work is committed as "wip"; the dialog
// opens only once that commit is made (or nothing needed committing), with the commit's hash so
// it can take the commit back if the user leaves without finishing.
import { useRef } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { windowEvents } from '../../lib/windowEvents';
import { useAgentStore } from '../../stores/agentStore';

const AUTO_COMMIT_FAILED = 'Auto-commit failed. Please commit your changes manually first.';

type Auto = { hash: string | null } | 'failed';

/** Returns the opener: it commits, hands the hash on, then opens; or reports the failure through `fail`. */
export function useAutoCommit(
  agentId: string | null,
  uncommittedCount: number,
  status: string,
  setAutoCommitHash: (hash: string | null) => void,
) {
  const busy = useRef(false);

  const autoCommit = async (): Promise<Auto> => {
    if (!agentId || uncommittedCount === 0 || status === 'Merged' || status === 'Conflicted') return { hash: null };
    try {
      const result = await backendApi.commitChanges(agentId, 'wip', null);
      windowEvents.diffRefresh.send();
      return { hash: result?.hash ?? null };
    } catch (error) {
      console.error('Auto-commit failed:', error);
      windowEvents.diffRefresh.send();
      return 'failed';
    }
  };

  // One auto-commit at a time: a second click while the first runs does nothing.
  const openAfterAutoCommit = async (open: () => void, fail: (text: string) => void) => {
    if (busy.current) return;
    busy.current = true;
    try {
      const auto = await autoCommit();
      if (auto === 'failed') {
        useAgentStore.getState().setStatusMessage('Auto-commit failed');
        fail(AUTO_COMMIT_FAILED);
        return;
      }
      setAutoCommitHash(auto.hash);
      open();
    } finally {
      busy.current = false;
    }
  };

  return openAfterAutoCommit;
}
