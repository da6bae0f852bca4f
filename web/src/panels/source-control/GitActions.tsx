// The toolbar above the change list: Commit, Merge and PR for the selected agent. Before a merge
// or a pull request the agent's uncommitted work is committed as "wip"; the dialog that opens
// takes that commit back if the user leaves it without finishing.
import { useRef, useState } from 'react';
import { useAgentStore } from '../../stores/agentStore';
import { ErrorDialog } from '../../ui/dialogs/ErrorDialog';
import { CommitDialog } from './CommitDialog';
import { CommitIcon, MergeIcon, PrIcon } from './gitActionIcons';
import { MergeDialog } from './MergeDialog';
import { MergeInProgressNote } from './MergeInProgressNote';
import { PullRequestDialog } from './PullRequestDialog';
import { PullRequestLink } from './PullRequestLink';
import { LABEL_MIN_WIDTH, ToolbarButton } from './ToolbarButton';
import { useAutoCommit } from './useAutoCommit';
import { useElementWidth } from './useElementWidth';

interface GitActionsProps {
  agentId: string | null;
  hasChanges?: boolean;
  uncommittedCount?: number;
  onRefreshing?: (text: string) => void;
}

/**
 * Why Merge and PR are disabled, as their tooltips say; null while they are enabled. A disabled
 * button that does not say why leaves the user guessing.
 */
export function bringBackBlocked(status: string, hasChanges: boolean, sourceBranch: string): string | null {
  if (status === 'Merged') return `Already merged into ${sourceBranch}`;
  if (status === 'PrCreated') return 'A pull request is already open for this agent';
  if (status === 'Conflicted') return 'The merge stopped on conflicts; resolve or abort it first';
  if (!hasChanges) return 'The agent has no changes yet';
  return null;
}

export function GitActions({ agentId, hasChanges = true, uncommittedCount = 0, onRefreshing }: GitActionsProps) {
  const agent = useAgentStore((state) =>
    agentId ? state.agents.find((candidate) => candidate.id === agentId) : undefined,
  );
  const [commitOpen, setCommitOpen] = useState(false);
  const [mergeOpen, setMergeOpen] = useState(false);
  const [prOpen, setPrOpen] = useState(false);
  const [autoCommitHash, setAutoCommitHash] = useState<string | null>(null);
  const [mergeError, setMergeError] = useState<string | null>(null);
  const [prError, setPrError] = useState<string | null>(null);
  const toolbarRef = useRef<HTMLDivElement>(null);
  const width = useElementWidth(toolbarRef);
  const showLabels = width >= LABEL_MIN_WIDTH;

  const hasWorkspace = typeof agent?.workspace_path === 'string' && agent.workspace_path !== '';
  const status = agent?.git_status ?? 'None';
  const canCommit = hasWorkspace && uncommittedCount > 0;
  const canBringBack =
    hasWorkspace && hasChanges && status !== 'Merged' && status !== 'PrCreated' && status !== 'Conflicted';
  const sourceBranch = agent?.source_branch ?? 'branch';
  const blocked = canBringBack ? null : bringBackBlocked(status, hasChanges, sourceBranch);
  const commitBlocked = !hasWorkspace ? 'Free agents have no repository to commit to' : 'No uncommitted changes';

  const openAfterAutoCommit = useAutoCommit(agentId, uncommittedCount, status, setAutoCommitHash);

  return (
    <>
      <div
        ref={toolbarRef}
        role="toolbar"
        aria-label="Git actions"
        className="flex items-center gap-1 border-b border-border-subtle px-2 py-1"
      >
        <ToolbarButton
          label="Commit"
          showLabel={showLabels}
          ariaLabel="Commit changes"
          title={
            canCommit
              ? `Commit ${uncommittedCount} uncommitted file${uncommittedCount === 1 ? '' : 's'}`
              : commitBlocked
          }
          disabled={!canCommit}
          onClick={() => setCommitOpen(true)}
          badge={uncommittedCount}
          icon={<CommitIcon />}
        />
        {hasWorkspace && (
          <>
            <ToolbarButton
              label="Merge"
              showLabel={showLabels}
              ariaLabel={`Merge to ${sourceBranch}`}
              title={blocked ?? `Merge to ${sourceBranch}`}
              disabled={!canBringBack}
              onClick={() => void openAfterAutoCommit(() => setMergeOpen(true), setMergeError)}
              icon={<MergeIcon />}
            />
            <ToolbarButton
              label="PR"
              showLabel={showLabels}
              ariaLabel="Create pull request"
              title={blocked ?? 'Create pull request for agent worktree'}
              disabled={!canBringBack}
              onClick={() => void openAfterAutoCommit(() => setPrOpen(true), setPrError)}
              icon={<PrIcon />}
            />
          </>
        )}
      </div>
      {agent?.pr_url && <PullRequestLink url={agent.pr_url} />}
      {agentId && hasWorkspace && status === 'Conflicted' && (
        <MergeInProgressNote agentId={agentId} sourceBranch={sourceBranch} onError={setMergeError} />
      )}
      {commitOpen && agentId && (
        <CommitDialog agentId={agentId} onClose={() => setCommitOpen(false)} onRefreshing={onRefreshing} />
      )}
      {mergeOpen && agentId && (
        <MergeDialog
          agentId={agentId}
          sourceBranch={sourceBranch}
          autoCommitHash={autoCommitHash}
          onClose={() => {
            setMergeOpen(false);
            setAutoCommitHash(null);
          }}
          onMergeError={(text) => {
            setMergeOpen(false);
            setAutoCommitHash(null);
            setMergeError(text);
            useAgentStore.getState().setStatusMessage(text === 'Merge failed' ? text : `Merge failed: ${text}`);
          }}
          onRefreshing={onRefreshing}
        />
      )}
      {prOpen && agentId && (
        <PullRequestDialog
          agentId={agentId}
          autoCommitHash={autoCommitHash}
          onClose={() => {
            setPrOpen(false);
            setAutoCommitHash(null);
          }}
          onRefreshing={onRefreshing}
        />
      )}
      {mergeError !== null && (
        <ErrorDialog title="Merge Failed" message={mergeError} onClose={() => setMergeError(null)} />
      )}
      {prError !== null && <ErrorDialog title="PR Failed" message={prError} onClose={() => setPrError(null)} />}
    </>
  );
}
