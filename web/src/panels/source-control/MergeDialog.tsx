// Merges an agent's branch into the branch it started from, always as one squashed commit, with a
// message an agent program writes. On conflicts the dialog turns into the conflict list. Left
// without merging, it takes back what it started: the merge in progress (unless someone has begun
// resolving it) and the panel's "wip" auto-commit.
import { useRef, useState } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { failureText } from '../../bridge/invoke';
import { windowEvents } from '../../lib/windowEvents';
import { useAgentStore } from '../../stores/agentStore';
import { showToast } from '../../stores/toastStore';
import type { AgentInfo } from '../../types/agent';
import type { ConflictInfo } from '../../types/git';
import { ModalFrame } from '../../ui/dialogs/ModalFrame';
import { useModalKeys } from '../../ui/dialogs/useModalKeys';
import { DialogFooter, GeneratedMessageBox, onCommitKey, useFocusInside } from './DialogForm';
import { MergeConflictList, resolvingText } from './MergeConflictList';
import { MERGE_ABORTED_TEXT } from './useCleanupOnLeave';
import { useGeneratedText } from './useGeneratedText';
import { useMergeTakeBack } from './useMergeTakeBack';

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
  const panelRef = useRef<HTMLDivElement>(null);
  useModalKeys(onClose, panelRef);
  // The message box goes away with the conflicts; the keyboard stays in the dialog.
  useFocusInside(panelRef, conflicts !== null);

  const { takeBack, conflictsShown, conflictsGone } = useMergeTakeBack(agentId, autoCommitHash);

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
    takeBack.track(runMerge(text));
  };

  const runMerge = async (text: string) => {
    setMerging(true);
    try {
      const result = await backendApi.mergeAgent(agentId, 'Squash', text);
      if (result?.success) {
        takeBack.finish();
        const done = `Merged into ${sourceBranch}`;
        onRefreshing?.(done);
        useAgentStore.getState().setStatusMessage(done);
        // A merge that went through may still report that the user's own changes, put aside for
        // it, could not be put back.
        if (result.error) showToast(result.error, 'error', MERGE_WARNING_MS);
        windowEvents.diffRefresh.send();
        onClose();
        onMergeSuccess?.();
      } else if (result?.conflicts && result.conflicts.length > 0) {
        const count = result.conflicts.length;
        useAgentStore.getState().setStatusMessage(`Merge stopped on ${count} conflicted file${count === 1 ? '' : 's'}`);
        conflictsShown(result.fingerprint);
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
    takeBack.finish();
    useAgentStore.getState().selectAgent(agent.id);
    useAgentStore.getState().setStatusMessage(resolvingText(agent.name));
    windowEvents.diffRefresh.send();
    onClose();
  };

  const onAborted = () => {
    useAgentStore.getState().setStatusMessage(MERGE_ABORTED_TEXT);
    setConflicts(null);
    conflictsGone();
    onClose();
  };

  return (
    <ModalFrame
      titleId="merge-dialog-title"
      title={conflicts ? mergeConflictTitle(conflicts.length) : `Merge into ${sourceBranch}`}
      onDismiss={onClose}
      panelRef={panelRef}
      widthClass="max-w-[480px]"
      onKeyDown={conflicts ? undefined : onCommitKey(merge)}
    >
      {conflicts ? (
        <MergeConflictList
          agentId={agentId}
          conflicts={conflicts}
          onAbort={onAborted}
          onResolverSpawned={onResolverSpawned}
        />
      ) : (
        <>
          <GeneratedMessageBox
            generation={generation}
            agentType={agentType}
            ariaLabel="Merge message"
            placeholder="Write a merge message..."
            value={message}
            onChange={setMessage}
          />
          <DialogFooter
            onCancel={onClose}
            label="Merge"
            busy={merging}
            disabled={merging || generation.generating || message.trim() === ''}
            onAction={merge}
            keyAction="merge"
          />
        </>
      )}
    </ModalFrame>
  );
}
