// Merges an agent's branch into the branch it started from, always as one squashed commit, with a
// message an agent program writes. On conflicts the dialog turns into the conflict list. Left
// without merging, it takes back what it started: the merge in progress and the panel's "wip"
// auto-commit.
import { useRef, useState } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { failureText, ignoreFailure } from '../../bridge/invoke';
import { DIFF_REFRESH_EVENT, dispatchWindowEvent } from '../../frame/windowEvents';
import { useAgentStore } from '../../stores/agentStore';
import { showToast } from '../../stores/toastStore';
import type { AgentInfo } from '../../types/agent';
import type { ConflictInfo } from '../../types/git';
import { ModalFrame, primaryButtonClass, secondaryButtonClass } from '../../ui/dialogs/ModalFrame';
import { useModalKeys } from '../../ui/dialogs/useModalKeys';
import { GeneratingIndicator } from '../../ui/toasts/GeneratingIndicator';
import { Spinner } from '../../ui/toasts/Spinner';
import { modKeyLabel } from '../../ui/menus/platform';
import { isCommitKey } from './CommitDialog';
import { MergeConflictList } from './MergeConflictList';
import { useCleanupOnLeave } from './useCleanupOnLeave';
import { useGeneratedText } from './useGeneratedText';

interface MergeDialogProps {
  agentId: string;
  sourceBranch: string;
  autoCommitHash: string | null;
  onClose: () => void;
  onMergeSuccess?: () => void;
  onMergeError?: (text: string) => void;
  onRefreshing?: (text: string) => void;
}

/** How long a warning that comes with a successful merge stays. */
const MERGE_WARNING_MS = 15_000;

export function mergeConflictTitle(count: number): string {
  return `Merge Conflicts (${count} ${count === 1 ? 'file' : 'files'})`;
}

/** Takes back what an unfinished dialog started, in order; each failure is dropped. */
async function takeBack(agentId: string, abortMerge: boolean, autoCommitHash: string | null): Promise<void> {
  if (abortMerge) await backendApi.abortMerge(agentId).catch(() => undefined);
  if (autoCommitHash) await backendApi.undoLastCommit(agentId, autoCommitHash).catch(() => undefined);
  dispatchWindowEvent(DIFF_REFRESH_EVENT);
}

export function MergeDialog({
  agentId,
  sourceBranch,
  autoCommitHash,
  onClose,
  onMergeSuccess,
  onMergeError,
  onRefreshing,
}: MergeDialogProps) {
  const [message, setMessage] = useState('');
  const [merging, setMerging] = useState(false);
  const [conflicts, setConflicts] = useState<ConflictInfo[] | null>(null);
  const agentType = useAgentStore((state) => state.agents.find((agent) => agent.id === agentId)?.agent_type);
  const doneRef = useRef(false);
  const conflictsShownRef = useRef(false);
  // A merge still running when the dialog goes away decides what is to be taken back.
  const mergeRunRef = useRef<Promise<void>>(Promise.resolve());
  const panelRef = useRef<HTMLDivElement>(null);
  useModalKeys(onClose, panelRef);

  useCleanupOnLeave(() => {
    ignoreFailure(
      mergeRunRef.current.then(() => {
        if (!doneRef.current) return takeBack(agentId, conflictsShownRef.current, autoCommitHash);
      }),
    );
  });

  const generation = useGeneratedText({
    eventAgentId: agentId,
    generatedType: 'MergeMessageGenerated',
    failedType: 'MergeMessageFailed',
    request: () => backendApi.generateMergeMessage(agentId),
    onText: setMessage,
    onAgentRemoved: onClose,
  });

  const merge = () => {
    const text = message.trim();
    if (text === '' || merging || generation.generating) return;
    mergeRunRef.current = runMerge(text);
  };

  const runMerge = async (text: string) => {
    setMerging(true);
    try {
      const result = await backendApi.mergeAgent(agentId, 'Squash', text);
      if (result?.success) {
        doneRef.current = true;
        const done = `Merged into ${sourceBranch}`;
        onRefreshing?.(done);
        useAgentStore.getState().setStatusMessage(done);
        // A merge that went through may still report that the user's own changes, put aside for
        // it, could not be put back.
        if (result.error) showToast(result.error, 'error', MERGE_WARNING_MS);
        dispatchWindowEvent(DIFF_REFRESH_EVENT);
        onClose();
        onMergeSuccess?.();
      } else if (result?.conflicts && result.conflicts.length > 0) {
        conflictsShownRef.current = true;
        setConflicts(result.conflicts);
      } else {
        onMergeError?.(result?.error ? result.error : 'Merge failed');
        onClose();
      }
    } catch (reason) {
      onMergeError?.(failureText(reason, 'Merge failed'));
      onClose();
    } finally {
      setMerging(false);
    }
  };

  const onResolverSpawned = (agent: AgentInfo) => {
    // The merge stays in progress for the new agent, and the auto-commit is part of it.
    doneRef.current = true;
    useAgentStore.getState().selectAgent(agent.id);
    dispatchWindowEvent(DIFF_REFRESH_EVENT);
    onClose();
  };

  const onAborted = () => {
    setConflicts(null);
    conflictsShownRef.current = false;
    onClose();
  };

  return (
    <ModalFrame
      titleId="merge-dialog-title"
      title={conflicts ? mergeConflictTitle(conflicts.length) : `Merge into ${sourceBranch}`}
      onDismiss={onClose}
      panelRef={panelRef}
      widthClass="max-w-[480px]"
      onKeyDown={(event) => {
        if (isCommitKey(event) && !conflicts) {
          event.preventDefault();
          merge();
        }
      }}
    >
      {conflicts ? (
        <MergeConflictList agentId={agentId} conflicts={conflicts} onAbort={onAborted} onResolverSpawned={onResolverSpawned} />
      ) : (
        <>
          <div className="mt-3">
            {generation.generating ? (
              <GeneratingIndicator agentType={agentType} onSkip={generation.takeOver} />
            ) : (
              <>
                <textarea
                  autoFocus
                  aria-label="Merge message"
                  value={message}
                  placeholder="Write a merge message..."
                  onChange={(event) => {
                    generation.takeOver();
                    setMessage(event.target.value);
                  }}
                  className="h-[120px] w-full resize-none rounded-md border border-border bg-bg-0 p-2 font-mono text-[13px] text-text-0 placeholder:text-text-3 focus:border-accent focus:outline-none"
                />
                {generation.failed && <p className="mt-1 text-[12px] text-text-3">Generation failed, write your own</p>}
              </>
            )}
          </div>
          <div className="mt-4 flex justify-end gap-2">
            <button type="button" className={secondaryButtonClass} onClick={onClose}>
              Cancel
            </button>
            <button
              type="button"
              className={`${primaryButtonClass} flex items-center gap-1.5`}
              disabled={merging || generation.generating || message.trim() === ''}
              onClick={() => merge()}
            >
              {merging && <Spinner size={14} />}
              Merge
            </button>
          </div>
          <p className="mt-2 text-right text-[11px] text-text-3">{modKeyLabel}+Enter to merge</p>
        </>
      )}
    </ModalFrame>
  );
}
