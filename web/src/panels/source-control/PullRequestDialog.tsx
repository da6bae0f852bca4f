// Opens a pull request for an agent's branch with a title and description that an agent program
// writes. Failures stay in the dialog for another try; left without a pull request, it takes back
// the panel's "wip" auto-commit.
import { useRef, useState } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { failureText, ignoreFailure } from '../../bridge/invoke';
import { DIFF_REFRESH_EVENT, dispatchWindowEvent } from '../../frame/windowEvents';
import { useAgentStore } from '../../stores/agentStore';
import { ModalFrame } from '../../ui/dialogs/ModalFrame';
import { useModalKeys } from '../../ui/dialogs/useModalKeys';
import { GeneratingIndicator } from '../../ui/toasts/GeneratingIndicator';
import { isCommitKey } from './CommitDialog';
import { PrForm } from './PrForm';
import { useCleanupOnLeave } from './useCleanupOnLeave';
import { splitPrText, useGeneratedText } from './useGeneratedText';

interface PullRequestDialogProps {
  agentId: string;
  autoCommitHash: string | null;
  onClose: () => void;
  onRefreshing?: (text: string) => void;
}

/** The status-bar text of a created pull request. */
export function prCreatedText(url: string | null | undefined): string {
  return typeof url === 'string' && url !== '' ? `PR created: ${url}` : 'Pull request created';
}

export function PullRequestDialog({ agentId, autoCommitHash, onClose, onRefreshing }: PullRequestDialogProps) {
  const [title, setTitle] = useState('');
  const [description, setDescription] = useState('');
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const agentType = useAgentStore((state) => state.agents.find((agent) => agent.id === agentId)?.agent_type);
  const doneRef = useRef(false);
  const createRunRef = useRef<Promise<void>>(Promise.resolve());
  const panelRef = useRef<HTMLDivElement>(null);
  useModalKeys(onClose, panelRef);

  useCleanupOnLeave(() => {
    ignoreFailure(
      createRunRef.current.then(async () => {
        if (doneRef.current) return;
        if (autoCommitHash) await backendApi.undoLastCommit(agentId, autoCommitHash).catch(() => undefined);
        dispatchWindowEvent(DIFF_REFRESH_EVENT);
      }),
    );
  });

  const generation = useGeneratedText({
    eventAgentId: agentId,
    generatedType: 'PrDescriptionGenerated',
    failedType: 'PrDescriptionFailed',
    request: () => backendApi.generatePrDescription(agentId),
    onText: (text) => {
      const parts = splitPrText(text);
      setTitle(parts.title);
      setDescription(parts.description);
    },
    onAgentRemoved: onClose,
  });

  const runCreate = async (trimmedTitle: string) => {
    setCreating(true);
    setError(null);
    try {
      const body = description.trim();
      const result = await backendApi.createPr(agentId, trimmedTitle, body === '' ? null : body);
      if (result?.success) {
        doneRef.current = true;
        onRefreshing?.('PR created');
        useAgentStore.getState().setStatusMessage(prCreatedText(result.url));
        dispatchWindowEvent(DIFF_REFRESH_EVENT);
        onClose();
      } else {
        setError(result?.error ? result.error : 'PR creation failed');
      }
    } catch (reason) {
      setError(failureText(reason, 'PR creation failed'));
    } finally {
      setCreating(false);
    }
  };

  const create = () => {
    const trimmedTitle = title.trim();
    if (trimmedTitle === '' || creating || generation.generating) return;
    createRunRef.current = runCreate(trimmedTitle);
  };

  return (
    <ModalFrame
      titleId="pr-dialog-title"
      title="Create Pull Request"
      onDismiss={onClose}
      panelRef={panelRef}
      widthClass="max-w-[520px]"
      onKeyDown={(event) => {
        if (isCommitKey(event)) {
          event.preventDefault();
          create();
        }
      }}
    >
      {generation.generating ? (
        <div className="mt-3">
          <GeneratingIndicator agentType={agentType} onSkip={generation.takeOver} height="h-[200px]" />
        </div>
      ) : null}
      <PrForm
        error={error}
        generating={generation.generating}
        failed={generation.failed}
        title={title}
        description={description}
        onTitle={(value) => {
          generation.takeOver();
          setTitle(value);
        }}
        onDescription={(value) => {
          generation.takeOver();
          setDescription(value);
        }}
        creating={creating}
        createDisabled={creating || generation.generating || title.trim() === ''}
        onCancel={onClose}
        onCreate={create}
      />
    </ModalFrame>
  );
}
