// Commits an agent's uncommitted work, or chosen files of it, with a message that an agent program
// writes while the dialog opens (or the user's own).
import { useRef, useState } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { failureText } from '../../bridge/invoke';
import { windowEvents } from '../../lib/windowEvents';
import { useAgentStore } from '../../stores/agentStore';
import { ModalFrame } from '../../ui/dialogs/ModalFrame';
import { useModalKeys } from '../../ui/dialogs/useModalKeys';
import { DialogFooter, ErrorBox, GeneratedMessageBox, onCommitKey } from './DialogForm';
import { StatusBadge } from './FileRow';
import { useGeneratedText } from './useGeneratedText';

interface CommitDialogProps {
  agentId: string;
  files?: string[] | null;
  onClose: () => void;
  onRefreshing?: (text: string) => void;
}

export function commitDialogTitle(files: readonly string[] | null | undefined): string {
  if (!files || files.length === 0) return 'Commit Changes';
  return files.length === 1 ? 'Commit 1 File' : `Commit ${files.length} Files`;
}

export function CommitDialog({ agentId, files, onClose, onRefreshing }: CommitDialogProps) {
  // The files given at opening; the generation and the commit both use them.
  const [openedFiles] = useState(() => (files && files.length > 0 ? [...files] : null));
  const [message, setMessage] = useState('');
  const [committing, setCommitting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const agentType = useAgentStore((state) => state.agents.find((agent) => agent.id === agentId)?.agent_type);
  const panelRef = useRef<HTMLDivElement>(null);
  useModalKeys(onClose, panelRef);

  const generation = useGeneratedText({
    eventAgentId: agentId,
    generatedType: 'CommitMessageGenerated',
    failedType: 'CommitMessageFailed',
    request: () => backendApi.generateCommitMessage(agentId, openedFiles),
    onText: setMessage,
  });

  const canCommit = message.trim() !== '' && !generation.generating && !committing;

  const commit = async () => {
    if (!canCommit) return;
    setCommitting(true);
    setError(null);
    try {
      const result = await backendApi.commitChanges(agentId, message.trim(), openedFiles);
      windowEvents.diffRefresh.send();
      const count = result?.files_changed ?? 0;
      const text = count === 1 ? `Committed ${count} file` : `Committed ${count} files`;
      onRefreshing?.(text);
      useAgentStore.getState().setStatusMessage(text);
      onClose();
    } catch (reason) {
      setError(failureText(reason, 'Commit failed'));
      // A refused commit may mean the worktree is not what the list shows (committed from outside).
      windowEvents.diffRefresh.send();
    } finally {
      setCommitting(false);
    }
  };

  return (
    <ModalFrame
      titleId="commit-dialog-title"
      title={commitDialogTitle(openedFiles)}
      onDismiss={onClose}
      panelRef={panelRef}
      widthClass="max-w-[480px]"
      onKeyDown={onCommitKey(() => void commit())}
    >
      {openedFiles && (
        <ul aria-label="Files to commit" className="mt-3 max-h-[120px] overflow-y-auto">
          {openedFiles.map((path) => (
            <li key={path} className="flex items-center gap-2 py-0.5 font-mono text-[12px] text-text-1">
              <StatusBadge letter="M" />
              <span className="truncate">{path}</span>
            </li>
          ))}
        </ul>
      )}
      <GeneratedMessageBox
        generation={generation}
        agentType={agentType}
        ariaLabel="Commit message"
        placeholder={openedFiles ? 'Commit message for selected files...' : 'Commit message...'}
        value={message}
        onChange={setMessage}
      />
      <ErrorBox text={error} />
      <DialogFooter
        onCancel={onClose}
        label="Commit"
        busy={committing}
        disabled={!canCommit}
        onAction={() => void commit()}
        keyAction="commit"
      />
    </ModalFrame>
  );
}
