// The toolbar above the change list: Commit, Merge and PR for the selected agent. Before a merge
// or a pull request the agent's uncommitted work is committed as "wip"; the dialog that opens
// takes that commit back if the user leaves it without finishing.
import { useRef, useState } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { failureText } from '../../bridge/invoke';
import { windowEvents } from '../../lib/windowEvents';
import { useAgentStore } from '../../stores/agentStore';
import { ErrorDialog } from '../../ui/dialogs/ErrorDialog';
import { secondaryButtonClass } from '../../ui/dialogs/ModalFrame';
import { CommitDialog } from './CommitDialog';
import { MergeDialog } from './MergeDialog';
import { PullRequestDialog } from './PullRequestDialog';
import { MERGE_ABORTED_TEXT } from './useCleanupOnLeave';
import { LABEL_MIN_WIDTH, ToolbarButton, toolbarIconProps } from './ToolbarButton';
import { useElementWidth } from './useElementWidth';
import { openAddress } from '../runs/openAddress';

const AUTO_COMMIT_FAILED = 'Auto-commit failed. Please commit your changes manually first.';

interface GitActionsProps {
  agentId: string | null;
  hasChanges?: boolean;
  uncommittedCount?: number;
  onRefreshing?: (text: string) => void;
}

type Auto = { hash: string | null } | 'failed';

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

export const CommitIcon = () => (
  <svg {...toolbarIconProps}>
    <circle cx="8" cy="8" r="2.5" />
    <path d="M1.5 8h4M10.5 8h4" />
  </svg>
);
export const MergeIcon = () => (
  <svg {...toolbarIconProps}>
    <circle cx="4" cy="3" r="1.5" />
    <circle cx="4" cy="13" r="1.5" />
    <circle cx="12" cy="9" r="1.5" />
    <path d="M4 4.5v7M4 6c0 2 2 3 6.5 3" />
  </svg>
);
export const PrIcon = () => (
  <svg {...toolbarIconProps}>
    <circle cx="4" cy="3" r="1.5" />
    <circle cx="4" cy="13" r="1.5" />
    <circle cx="12" cy="13" r="1.5" />
    <path d="M4 4.5v7M12 11.5V6.5a2 2 0 0 0-2-2H7M8.5 3 7 4.5 8.5 6" />
  </svg>
);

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
  const busy = useRef(false);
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

  const autoCommit = async (): Promise<Auto> => {
    if (!agentId || uncommittedCount === 0 || status === 'Merged' || status === 'Conflicted') return { hash: null };
    try {
      const result = await backendApi.commitChanges(agentId, 'wip', null);
      windowEvents.diffRefresh.send();
      return { hash: result?.hash ?? null };
    } catch (error) {
      console.error('Auto-commit failed:', error);
      windowEvents.diffRefresh.send();
      return 'failed';
    }
  };

  // One auto-commit at a time: a second click while the first runs does nothing.
  const openAfterAutoCommit = async (open: () => void, fail: (text: string) => void) => {
    if (busy.current) return;
    busy.current = true;
    try {
      const auto = await autoCommit();
      if (auto === 'failed') {
        useAgentStore.getState().setStatusMessage('Auto-commit failed');
        fail(AUTO_COMMIT_FAILED);
        return;
      }
      setAutoCommitHash(auto.hash);
      open();
    } finally {
      busy.current = false;
    }
  };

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

/**
 * The agent's merge stopped on conflicts and is still in progress in the workspace (its dialog was
 * closed after someone began resolving it): finish it by committing, or give it up here.
 */
function MergeInProgressNote({
  agentId,
  sourceBranch,
  onError,
}: {
  agentId: string;
  sourceBranch: string;
  onError: (text: string) => void;
}) {
  const [aborting, setAborting] = useState(false);
  const abort = async () => {
    setAborting(true);
    try {
      await backendApi.abortMerge(agentId);
      useAgentStore.getState().setStatusMessage(MERGE_ABORTED_TEXT);
      windowEvents.diffRefresh.send();
    } catch (reason) {
      onError(failureText(reason, 'Abort failed'));
      windowEvents.diffRefresh.send();
    } finally {
      setAborting(false);
    }
  };
  return (
    <div role="status" className="flex min-w-0 items-center gap-2 border-b border-border-subtle px-2 py-1 text-[12px]">
      <span
        className="min-w-0 flex-1 truncate text-status-waiting"
        title="Resolve the conflicts and commit to finish it, or abort it"
      >
        Merge into {sourceBranch} in progress
      </span>
      <button type="button" className={secondaryButtonClass} disabled={aborting} onClick={() => void abort()}>
        {aborting ? 'Aborting...' : 'Abort Merge'}
      </button>
    </div>
  );
}

/**
 * The agent's pull request, for as long as the agent has one: its address opens in the browser.
 * A narrow panel wraps the address rather than cut its end, which holds the request's number.
 */
function PullRequestLink({ url }: { url: string }) {
  return (
    <div className="flex min-w-0 items-baseline gap-1.5 border-b border-border-subtle px-2 py-1 text-[12px]">
      <span className="shrink-0 text-text-2">Pull request</span>
      <a
        href={url}
        title={url}
        onClick={(event) => {
          event.preventDefault();
          openAddress(url);
        }}
        className="min-w-0 break-all text-accent underline-offset-2 hover:text-accent-hover hover:underline"
      >
        {url}
      </a>
    </div>
  );
}
