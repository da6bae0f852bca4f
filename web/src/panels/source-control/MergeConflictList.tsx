// The files a merge left in conflict, with the two ways out: abort the merge, or hand it to a new
// agent that resolves it in the workspace.
import { useState } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { failureText } from '../../bridge/invoke';
import type { AgentInfo } from '../../types/agent';
import type { ConflictInfo, ConflictType } from '../../types/git';
import { primaryButtonClass, secondaryButtonClass } from '../../ui/dialogs/ModalFrame';
import { ErrorBox } from './DialogForm';

export const CONFLICT_LABEL: Record<ConflictType, string> = {
  BothModified: 'both modified',
  DeletedByUs: 'deleted by us',
  DeletedByThem: 'deleted by them',
  AddedByBoth: 'added by both',
};

/** The status-bar text once an agent was started to resolve conflicts. */
export function resolvingText(agentName: string): string {
  return `${agentName} is resolving the conflicts`;
}

interface MergeConflictListProps {
  agentId: string;
  conflicts: readonly ConflictInfo[];
  onAbort: () => void;
  onResolverSpawned: (agent: AgentInfo) => void;
}

export function MergeConflictList({ agentId, conflicts, onAbort, onResolverSpawned }: MergeConflictListProps) {
  const [resolving, setResolving] = useState(false);
  const [aborting, setAborting] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const resolve = async () => {
    setError(null);
    setResolving(true);
    try {
      onResolverSpawned(await backendApi.resolveConflictsWithAgent(agentId));
    } catch (reason) {
      setError(failureText(reason, 'Could not start an agent'));
    } finally {
      setResolving(false);
    }
  };

  const abort = async () => {
    setError(null);
    setAborting(true);
    try {
      await backendApi.abortMerge(agentId);
      onAbort();
    } catch (reason) {
      setError(failureText(reason, 'Abort failed'));
    } finally {
      setAborting(false);
    }
  };

  return (
    <div className="mt-3">
      <ErrorBox text={error} margin="mb-2" />
      <ul
        aria-label="Conflicted files"
        className="max-h-[200px] overflow-y-auto rounded-md border border-border bg-bg-0 py-1"
      >
        {conflicts.map((conflict) => (
          <li key={conflict.file_path} className="flex items-center gap-2 px-2 py-1 text-[12px]">
            <span aria-hidden="true" className="h-1.5 w-1.5 shrink-0 rounded-full bg-status-waiting" />
            <span className="min-w-0 flex-1 truncate font-mono text-text-0" title={conflict.file_path}>
              {conflict.file_path}
            </span>
            <span className="shrink-0 text-text-3">
              {CONFLICT_LABEL[conflict.conflict_type] ?? conflict.conflict_type}
            </span>
          </li>
        ))}
      </ul>
      <div className="mt-4 flex justify-end gap-2">
        <button type="button" className={secondaryButtonClass} disabled={aborting} onClick={() => void abort()}>
          {aborting ? 'Aborting...' : 'Abort Merge'}
        </button>
        <button type="button" className={primaryButtonClass} disabled={resolving} onClick={() => void resolve()}>
          {resolving ? 'Spawning...' : 'Resolve with Agent'}
        </button>
      </div>
      <p className="mt-2 text-right text-[11px] text-text-3">or resolve manually in your editor</p>
    </div>
  );
}
