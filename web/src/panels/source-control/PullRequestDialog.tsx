// Opens a pull request for an agent's branch with a title and description that an agent program
// writes. Failures stay in the dialog for another try; left without a pull request, it takes back
// the panel's "wip" auto-commit.
import { useRef, useState } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { useAgentStore } from '../../stores/agentStore';
import { ModalFrame } from '../../ui/dialogs/ModalFrame';
import { useModalKeys } from '../../ui/dialogs/useModalKeys';
import { GeneratingIndicator } from '../../ui/toasts/GeneratingIndicator';
import { onCommitKey } from './DialogForm';
import { PrForm, usePrCreation } from './PrForm';
import { useTakeBackOnLeave } from './useCleanupOnLeave';
import { splitPrText, useGeneratedText } from './useGeneratedText';

interface PullRequestDialogProps {
  agentId: string;
  autoCommitHash: string | null;
  onClose: () => void;
  onRefreshing?: (text: string) => void;
}

export function PullRequestDialog({ agentId, autoCommitHash, onClose, onRefreshing }: PullRequestDialogProps) {
  const [title, setTitle] = useState('');
  const [description, setDescription] = useState('');
  const creation = usePrCreation();
  const agentType = useAgentStore((state) => state.agents.find((agent) => agent.id === agentId)?.agent_type);
  const panelRef = useRef<HTMLDivElement>(null);
  useModalKeys(onClose, panelRef);

  const takeBack = useTakeBackOnLeave(agentId, autoCommitHash);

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

  const create = () => {
    const trimmedTitle = title.trim();
    if (trimmedTitle === '' || creation.creating || generation.generating) return;
    const body = description.trim();
    takeBack.track(
      creation.run(
        () => backendApi.createPr(agentId, trimmedTitle, body === '' ? null : body),
        () => {
          takeBack.finish();
          onRefreshing?.('PR created');
          onClose();
        },
      ),
    );
  };

  return (
    <ModalFrame
      titleId="pr-dialog-title"
      title="Create Pull Request"
      onDismiss={onClose}
      panelRef={panelRef}
      widthClass="max-w-[520px]"
      onKeyDown={onCommitKey(create)}
    >
      {generation.generating ? (
        <div className="mt-3">
          <GeneratingIndicator agentType={agentType} onSkip={generation.takeOver} height="h-[200px]" />
        </div>
      ) : null}
      <PrForm
        creation={creation}
        generation={generation}
        noteFailure
        title={title}
        description={description}
        onTitle={setTitle}
        onDescription={setDescription}
        createDisabled={creation.creating || generation.generating || title.trim() === ''}
        onCancel={onClose}
        onCreate={create}
      />
    </ModalFrame>
  );
}
