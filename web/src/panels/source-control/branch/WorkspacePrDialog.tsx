// "PR Branch": opens a pull request for the workspace's checked-out branch into a branch the user
// picks, with a title and description an agent program writes.
import { useRef, useState } from 'react';
import { backendApi } from '../../../bridge/backendApi';
import { ModalFrame, secondaryButtonClass } from '../../../ui/dialogs/ModalFrame';
import { useModalKeys } from '../../../ui/dialogs/useModalKeys';
import { Select } from '../../../ui/menus/Select';
import { onCommitKey } from '../DialogForm';
import { PrForm, usePrCreation } from '../PrForm';
import { splitPrText, useGeneratedText, workspaceEventId } from '../useGeneratedText';
import { droppingFailure } from '../../../lib/failures';

interface WorkspacePrDialogProps {
  workspacePath: string;
  /** The workspace's branch, else the agent's source branch, else "branch". */
  currentBranch: string;
  onClose: () => void;
  onCreated: (text: string) => void;
}

export const SELF_PR_TEXT = 'Cannot PR a branch to itself';

/** Agents' branches: never the base of a pull request unless the user picks one. */
const AGENT_BRANCH_PREFIX = 'vorn/';

/**
 * The branch a pull request goes into: the repository's default branch (the remote's HEAD, else
 * main or master, else the branch the workspace is on), else main or master when listed, else the
 * first listed branch that is neither the current one nor an agent's, else the default branch or
 * the current branch itself (which the dialog refuses as a target): never a branch that does not
 * exist.
 */
export function pickTarget(
  branches: readonly string[],
  currentBranch: string,
  defaultBranch: string | null = null,
): string {
  const usable = (branch: string) => branch !== currentBranch && !branch.startsWith(AGENT_BRANCH_PREFIX);
  if (defaultBranch && usable(defaultBranch) && (branches.length === 0 || branches.includes(defaultBranch))) {
    return defaultBranch;
  }
  return (
    ['main', 'master'].find((branch) => branches.includes(branch) && usable(branch)) ??
    branches.find(usable) ??
    (defaultBranch !== null && (branches.length === 0 || branches.includes(defaultBranch))
      ? defaultBranch
      : currentBranch)
  );
}

export function WorkspacePrDialog({ workspacePath, currentBranch, onClose, onCreated }: WorkspacePrDialogProps) {
  const [title, setTitle] = useState('');
  const [description, setDescription] = useState('');
  // Chosen once the branches are listed; until then no branch is offered.
  const [target, setTarget] = useState('');
  const [branches, setBranches] = useState<string[]>([]);
  const creation = usePrCreation();
  const panelRef = useRef<HTMLDivElement>(null);
  useModalKeys(onClose, panelRef);

  const generation = useGeneratedText({
    eventAgentId: workspaceEventId(workspacePath),
    generatedType: 'WorkspacePrDescriptionGenerated',
    failedType: 'WorkspacePrDescriptionFailed',
    request: async () => {
      const [listed, defaultBranch] = await Promise.all([
        backendApi.listBranches(workspacePath).then(
          (answer) => ({ ok: true as const, list: Array.isArray(answer) ? answer : [] }),
          (reason: unknown) => ({ ok: false as const, reason }),
        ),
        droppingFailure(backendApi.getDefaultBranch(workspacePath), null),
      ]);
      const list = listed.ok ? listed.list : [];
      const chosen = pickTarget(list, currentBranch, typeof defaultBranch === 'string' ? defaultBranch : null);
      setBranches(list);
      setTarget(chosen);
      // Without the list there is nothing to generate against; the user writes the text.
      if (!listed.ok) throw listed.reason;
      await backendApi.generateWorkspacePrDescription(workspacePath, chosen);
    },
    onText: (text) => {
      const parts = splitPrText(text);
      setTitle(parts.title);
      setDescription(parts.description);
    },
  });

  const toSelf = target === currentBranch;
  const chosen = target !== '';

  const create = () => {
    const trimmedTitle = title.trim();
    if (trimmedTitle === '' || !chosen || toSelf || creation.creating || generation.generating) return;
    const body = description.trim();
    void creation.run(
      () => backendApi.createWorkspacePr(workspacePath, target, trimmedTitle, body === '' ? null : body),
      () => {
        onCreated('PR created');
        onClose();
      },
    );
  };

  const options = (branches.includes(target) || !chosen ? branches : [target, ...branches]).map((branch) => ({
    value: branch,
    label: branch,
  }));

  return (
    <ModalFrame
      titleId="workspace-pr-title"
      title="PR Branch"
      onDismiss={onClose}
      panelRef={panelRef}
      widthClass="max-w-[520px]"
      onKeyDown={onCommitKey(create)}
    >
      <div className="mt-3 flex flex-col gap-1">
        <span className="text-[12px] text-text-2">Target branch</span>
        <div className="flex items-center gap-2 text-[12px]">
          <span className="truncate font-mono text-text-0">{currentBranch}</span>
          <span aria-hidden="true" className="text-text-3">
            →
          </span>
          <div className="min-w-0 flex-1">
            <Select options={options} value={target} onChange={setTarget} ariaLabel="Target branch" />
          </div>
        </div>
        {toSelf && <p className="text-[12px] text-status-error">{SELF_PR_TEXT}</p>}
      </div>
      {generation.generating && (
        <div
          role="status"
          className="mt-3 flex h-[200px] flex-col items-center justify-center gap-2 rounded-md border border-border bg-bg-0"
        >
          <span className="animate-pulse text-[13px] text-text-2">Generating PR description...</span>
          <button type="button" className={secondaryButtonClass} onClick={generation.takeOver}>
            Write your own
          </button>
        </div>
      )}
      <PrForm
        creation={creation}
        generation={generation}
        noteFailure
        title={title}
        description={description}
        onTitle={setTitle}
        onDescription={setDescription}
        createDisabled={creation.creating || generation.generating || title.trim() === '' || !chosen || toSelf}
        createTooltip={toSelf ? SELF_PR_TEXT : undefined}
        onCancel={onClose}
        onCreate={create}
      />
    </ModalFrame>
  );
}
