// The files a pull left in conflict, with the two ways out: abort the pull, or hand it to a new
// agent that resolves it in the workspace.
import { useRef, useState } from 'react';
import { backendApi } from '../../../bridge/backendApi';
import { failureText } from '../../../bridge/invoke';
import { windowEvents } from '../../../lib/windowEvents';
import { useAgentStore } from '../../../stores/agentStore';
import type { ConflictInfo } from '../../../types/git';
import { ModalFrame, primaryButtonClass, secondaryButtonClass } from '../../../ui/dialogs/ModalFrame';
import { useModalKeys } from '../../../ui/dialogs/useModalKeys';
import { resolvingText } from '../MergeConflictList';
import { ErrorBox, useFocusInside } from '../DialogForm';

interface PullConflictsDialogProps {
  workspacePath: string;
  conflicts: readonly ConflictInfo[];
  onClose: () => void;
}

export function pullConflictsTitle(count: number): string {
  return `Pull Conflicts (${count} ${count === 1 ? 'file' : 'files'})`;
}

export function PullConflictsDialog({ workspacePath, conflicts, onClose }: PullConflictsDialogProps) {
  const [running, setRunning] = useState<'abort' | 'resolve' | null>(null);
  const [error, setError] = useState<string | null>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  useModalKeys(onClose, panelRef);
  useFocusInside(panelRef);

  const run = async (which: 'abort' | 'resolve') => {
    if (running) return;
    setRunning(which);
    setError(null);
    try {
      if (which === 'resolve') {
        const agent = await backendApi.resolvePullConflicts(workspacePath);
        useAgentStore.getState().selectAgent(agent.id);
        useAgentStore.getState().setStatusMessage(resolvingText(agent.name));
      } else {
        await backendApi.abortPull(workspacePath);
        useAgentStore.getState().setStatusMessage('Pull aborted');
      }
      windowEvents.diffRefresh.send();
      onClose();
    } catch (reason) {
      setError(failureText(reason, which === 'resolve' ? 'Could not start an agent' : 'Abort failed'));
    } finally {
      setRunning(null);
    }
  };

  return (
    <ModalFrame
      titleId="pull-conflicts-title"
      title={pullConflictsTitle(conflicts.length)}
      onDismiss={onClose}
      panelRef={panelRef}
      widthClass="max-w-[480px]"
    >
      <ErrorBox text={error} />
      <ul
        aria-label="Conflicted files"
        className="mt-3 max-h-[200px] overflow-y-auto rounded-md border border-border bg-bg-0 py-1"
      >
        {conflicts.map((conflict) => (
          <li key={conflict.file_path} className="flex items-center gap-2 px-2 py-1 text-[12px]">
            <span
              aria-hidden="true"
              className="inline-flex h-4 w-4 shrink-0 items-center justify-center rounded-sm bg-status-error-dim font-mono text-[10px] font-semibold text-status-error"
            >
              C
            </span>
            <span className="min-w-0 flex-1 truncate font-mono text-text-0" title={conflict.file_path}>
              {conflict.file_path}
            </span>
          </li>
        ))}
      </ul>
      <div className="mt-4 flex justify-end gap-2">
        <button
          type="button"
          className={secondaryButtonClass}
          disabled={running !== null}
          onClick={() => void run('abort')}
        >
          {running === 'abort' ? 'Aborting...' : 'Abort pull'}
        </button>
        <button
          type="button"
          className={primaryButtonClass}
          disabled={running !== null}
          onClick={() => void run('resolve')}
        >
          {running === 'resolve' ? 'Spawning...' : 'Resolve with agent'}
        </button>
      </div>
    </ModalFrame>
  );
}
