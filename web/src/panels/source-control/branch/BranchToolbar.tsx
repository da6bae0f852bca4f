// The branch view's top line: Push, Pull and "PR Branch" with the push's target (or the action
// under way), or, for a while after an action succeeded, its notice while the view refreshes.
import { Spinner } from '../../../ui/toasts/Spinner';
import type { BranchStatus } from '../../../types/git';
import { ToolbarButton, toolbarIconProps } from '../ToolbarButton';
import { isProtectedBranch, type BranchAction } from './useBranchActions';

interface Props {
  notice: string | null;
  showLabels: boolean;
  status: BranchStatus | null;
  defaultBranch: string | null;
  /** No commits ahead of the base: nothing for a pull request. */
  noAhead: boolean;
  running: BranchAction | null;
  onPush: () => void;
  onPull: () => void;
  onPullRequest: () => void;
}

function SucceededNotice({ notice }: { notice: string }) {
  return (
    <div role="status" className="flex items-center gap-1.5 border-b border-border-subtle px-3 py-1.5 text-[12px]">
      <span aria-hidden="true" className="text-status-success">
        ✓
      </span>
      <span className="text-status-success">{notice}</span>
      <span className="animate-pulse text-text-3">— refreshing...</span>
    </div>
  );
}

export function BranchToolbar(props: Props) {
  const { notice, showLabels, status, defaultBranch, noAhead, running } = props;
  if (notice !== null) return <SucceededNotice notice={notice} />;
  const localBranch = status?.local_branch ?? '';
  const hasRemote = status?.has_remote ?? false;
  const noRemoteTip = hasRemote ? undefined : 'No remote configured';
  const pushRemote = status?.push_remote ?? null;
  const pushTarget = hasRemote && pushRemote && localBranch ? `${pushRemote}/${localBranch}` : null;
  const protectedBranch = isProtectedBranch(localBranch, defaultBranch);
  return (
    <div
      role="toolbar"
      aria-label="Branch actions"
      className="flex items-center gap-1 border-b border-border-subtle px-2 py-1"
    >
      <ToolbarButton
        label="Push"
        showLabel={showLabels}
        disabled={!hasRemote || running !== null}
        title={pushTarget ? `Push ${localBranch} to ${pushTarget}` : noRemoteTip}
        running={running === 'push'}
        onClick={props.onPush}
        icon={
          <svg {...toolbarIconProps}>
            <path d="M8 13V3M4 7l4-4 4 4" />
          </svg>
        }
      />
      <ToolbarButton
        label="Pull"
        showLabel={showLabels}
        disabled={!hasRemote || running !== null}
        title={noRemoteTip}
        running={running === 'pull'}
        onClick={props.onPull}
        icon={
          <svg {...toolbarIconProps}>
            <path d="M8 3v10M4 9l4 4 4-4" />
          </svg>
        }
      />
      <ToolbarButton
        label="PR Branch"
        ariaLabel="Create pull request for branch"
        showLabel={showLabels}
        disabled={!hasRemote || running !== null || noAhead}
        title={!hasRemote ? noRemoteTip : noAhead ? 'No unpushed commits' : undefined}
        onClick={props.onPullRequest}
        icon={
          <svg {...toolbarIconProps}>
            <circle cx="4" cy="3" r="1.5" />
            <circle cx="4" cy="13" r="1.5" />
            <circle cx="12" cy="13" r="1.5" />
            <path d="M4 4.5v7M12 11.5V6.5a2 2 0 0 0-2-2H7" />
          </svg>
        }
      />
      {running !== null ? (
        <span role="status" className="ml-auto flex items-center gap-1.5 text-[12px] text-text-2">
          <Spinner size={12} />
          {running === 'push' ? 'Pushing...' : 'Pulling...'}
        </span>
      ) : (
        pushTarget && (
          <span
            aria-label="Push target"
            title={protectedBranch ? `${localBranch} is protected: a push asks first` : undefined}
            className="ml-auto min-w-0 truncate font-mono text-[11px] text-text-2"
          >
            {localBranch} → {pushTarget}
            {protectedBranch && <span className="text-status-waiting"> (protected)</span>}
          </span>
        )
      )}
    </div>
  );
}
