// A pull of the workspace stopped on conflicts and is still in progress (its dialog was dismissed):
// finish it by resolving and committing, or give it up here.
import { useState } from 'react';
import { backendApi } from '../../../bridge/backendApi';
import { failureText } from '../../../bridge/invoke';
import { windowEvents } from '../../../lib/windowEvents';
import { useAgentStore } from '../../../stores/agentStore';
import { secondaryButtonClass } from '../../../ui/dialogs/ModalFrame';

export const PULL_IN_PROGRESS_TEXT = 'Pull in progress';

export function PullInProgressNote({ workspacePath }: { workspacePath: string }) {
  const [aborting, setAborting] = useState(false);
  const abort = async () => {
    if (aborting) return;
    setAborting(true);
    try {
      await backendApi.abortPull(workspacePath);
      useAgentStore.getState().setStatusMessage('Pull aborted');
    } catch (reason) {
      useAgentStore.getState().setStatusMessage(failureText(reason, 'Abort failed'));
    } finally {
      setAborting(false);
      windowEvents.diffRefresh.send();
    }
  };
  return (
    <div role="status" className="flex min-w-0 items-center gap-2 border-b border-border-subtle px-2 py-1 text-[12px]">
      <span
        className="min-w-0 flex-1 truncate text-status-waiting"
        title="Resolve the conflicts and commit to finish it, or abort it"
      >
        {PULL_IN_PROGRESS_TEXT}
      </span>
      <button type="button" className={secondaryButtonClass} disabled={aborting} onClick={() => void abort()}>
        {aborting ? 'Aborting...' : 'Abort Pull'}
      </button>
    </div>
  );
}
