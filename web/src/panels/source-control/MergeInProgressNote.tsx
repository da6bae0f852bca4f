import { useState } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { failureText } from '../../bridge/invoke';
import { windowEvents } from '../../lib/windowEvents';
import { useAgentStore } from '../../stores/agentStore';
import { secondaryButtonClass } from '../../ui/dialogs/ModalFrame';
import { MERGE_ABORTED_TEXT } from './useCleanupOnLeave';

/**
 * The agent's merge stopped on conflicts and is still in progress in the workspace (its dialog was
 * closed after someone began resolving it): finish it by committing, or give it up here.
 */
export function MergeInProgressNote({
  agentId,
  sourceBranch,
  onError,
}: {
  agentId: string;
  sourceBranch: string;
  onError: (text: string) => void;
}) {
  const [aborting, setAborting] = useState(false);
  const abort = async () => {
    setAborting(true);
    try {
      await backendApi.abortMerge(agentId);
      useAgentStore.getState().setStatusMessage(MERGE_ABORTED_TEXT);
      windowEvents.diffRefresh.send();
    } catch (reason) {
      onError(failureText(reason, 'Abort failed'));
      windowEvents.diffRefresh.send();
    } finally {
      setAborting(false);
    }
  };
  return (
    <div role="status" className="flex min-w-0 items-center gap-2 border-b border-border-subtle px-2 py-1 text-[12px]">
      <span
        className="min-w-0 flex-1 truncate text-status-waiting"
        title="Resolve the conflicts and commit to finish it, or abort it"
      >
        Merge into {sourceBranch} in progress
      </span>
      <button type="button" className={secondaryButtonClass} disabled={aborting} onClick={() => void abort()}>
        {aborting ? 'Aborting...' : 'Abort Merge'}
      </button>
    </div>
  );
}
