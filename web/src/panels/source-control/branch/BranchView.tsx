// The "Branch" tab: the selected agent's workspace (not its worktree) against its remote: the
// commits ahead and behind with their files, and Push, Pull and "PR Branch" for the workspace's
// checked-out branch.
import { useRef, useState } from 'react';
import type { StoreAgent } from '../../../types/agent';
import type { PullResult } from '../../../types/git';
import { useAgentStore } from '../../../stores/agentStore';
import { useTransientNote } from '../useTransientNote';
import { LABEL_MIN_WIDTH } from '../ToolbarButton';
import { useElementWidth } from '../useElementWidth';
import { BranchActionFailure } from './BranchActionFailure';
import { BranchCommitList } from './BranchCommitList';
import { BranchToolbar } from './BranchToolbar';
import { PullConflictsDialog } from './PullConflictsDialog';
import { PullInProgressNote } from './PullInProgressNote';
import { WorkspacePrDialog } from './WorkspacePrDialog';
import { useBranchActions } from './useBranchActions';
import { useBranchData } from './useBranchData';
import { useCommitFiles } from './useCommitFiles';

/** How long a success notice stays at most when no refresh answer comes. */
export const NOTICE_MS = 8_000;

export function BranchView({ agent }: { agent: StoreAgent }) {
  const files = useCommitFiles(agent.workspace_path ?? '');
  const branch = useBranchData(agent, files.reset);
  const { workspace, defaultBranch, commits, status } = branch;
  const agentMergeStopped = useAgentStore((state) =>
    state.agents.some((other) => other.workspace_path === workspace && other.git_status === 'Conflicted'),
  );
  const [prOpen, setPrOpen] = useState(false);
  const [pullResult, setPullResult] = useState<PullResult | null>(null);
  const [notice, showNotice] = useTransientNote(NOTICE_MS);
  const viewRef = useRef<HTMLDivElement>(null);
  const showLabels = useElementWidth(viewRef) >= LABEL_MIN_WIDTH;
  const actions = useBranchActions(showNotice, setPullResult);

  const baseBranch = agent.source_branch ?? defaultBranch ?? 'main';
  const localBranch = status?.local_branch ?? '';

  return (
    <div ref={viewRef} className="flex min-h-0 flex-1 flex-col">
      <BranchToolbar
        notice={notice}
        showLabels={showLabels}
        status={status}
        defaultBranch={defaultBranch}
        // "PR Branch" follows the figures the view shows: the commits ahead of the base on the remote.
        noAhead={(commits?.ahead.length ?? 0) === 0}
        running={actions.running}
        onPush={() => void actions.push(workspace, localBranch, defaultBranch)}
        onPull={() => void actions.pull(workspace)}
        onPullRequest={() => setPrOpen(true)}
      />
      {actions.failure && <BranchActionFailure failure={actions.failure} onDismiss={actions.dismissFailure} />}
      {branch.mergeStopped && !agentMergeStopped && !pullResult && <PullInProgressNote workspacePath={workspace} />}
      <div className="min-h-0 flex-1 overflow-y-auto">
        <BranchCommitList
          commits={commits}
          loading={branch.loading}
          loadError={branch.loadError}
          onRetry={branch.loadCommits}
          baseBranch={baseBranch}
          workspace={workspace}
          files={files}
        />
      </div>
      {prOpen && (
        <WorkspacePrDialog
          workspacePath={workspace}
          currentBranch={localBranch || agent.source_branch || 'branch'}
          onClose={() => setPrOpen(false)}
          onCreated={showNotice}
        />
      )}
      {pullResult?.conflicts && pullResult.conflicts.length > 0 && (
        <PullConflictsDialog
          workspacePath={workspace}
          conflicts={pullResult.conflicts}
          onClose={() => setPullResult(null)}
        />
      )}
    </div>
  );
}
