// The "Branch" tab: the selected agent's workspace (not its worktree) against its remote: the
// commits ahead and behind with their files, and Push, Pull and "PR Branch" for the workspace's
// checked-out branch.
import { useCallback, useEffect, useRef, useState } from 'react';
import { backendApi } from '../../../bridge/backendApi';
import { failureText } from '../../../bridge/invoke';
import { ignoreFailure } from '../../../lib/failures';
import { windowEvents } from '../../../lib/windowEvents';
import { ChevronDownIcon, ChevronRightIcon } from '../../../ui/icons';
import { Spinner } from '../../../ui/toasts/Spinner';
import type { StoreAgent } from '../../../types/agent';
import type { BranchCommits, BranchStatus, CommitInfo, FileChange, PullResult } from '../../../types/git';
import { useAgentStore } from '../../../stores/agentStore';
import { useTransientNote } from '../useTransientNote';
import { LABEL_MIN_WIDTH, ToolbarButton, toolbarIconProps } from '../ToolbarButton';
import { useElementWidth } from '../useElementWidth';
import { CommitRow, Placeholders } from './CommitRow';
import { PullConflictsDialog } from './PullConflictsDialog';
import { PullInProgressNote } from './PullInProgressNote';
import { WorkspacePrDialog } from './WorkspacePrDialog';
import { isProtectedBranch, useBranchActions } from './useBranchActions';

/** How long a success notice stays at most when no refresh answer comes. */
export const NOTICE_MS = 8_000;

interface CommitFilesState {
  expanded: ReadonlySet<string>;
  files: Readonly<Record<string, FileChange[]>>;
  loading: ReadonlySet<string>;
  errors: Readonly<Record<string, string>>;
}

const NO_FILES: CommitFilesState = { expanded: new Set(), files: {}, loading: new Set(), errors: {} };

function without<T>(record: Readonly<Record<string, T>>, key: string): Record<string, T> {
  const next = { ...record };
  delete next[key];
  return next;
}

function toggled(set: ReadonlySet<string>, key: string, on: boolean): Set<string> {
  const next = new Set(set);
  if (on) next.add(key);
  else next.delete(key);
  return next;
}

export function BranchView({ agent }: { agent: StoreAgent }) {
  const workspace = agent.workspace_path ?? '';
  const [defaultBranch, setDefaultBranch] = useState<string | null>(null);
  const [commits, setCommits] = useState<BranchCommits | null>(null);
  const [status, setStatus] = useState<BranchStatus | null>(null);
  // A merge stopped in the workspace (a pull left it); an agent's own stopped merge is told by the
  // source-control panel instead.
  const [mergeStopped, setMergeStopped] = useState(false);
  const agentMergeStopped = useAgentStore((state) =>
    state.agents.some((other) => other.workspace_path === workspace && other.git_status === 'Conflicted'),
  );
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [prOpen, setPrOpen] = useState(false);
  const [pullResult, setPullResult] = useState<PullResult | null>(null);
  const [notice, showNotice] = useTransientNote(NOTICE_MS);
  const [commitFiles, setCommitFiles] = useState<CommitFilesState>(NO_FILES);
  const [aheadCollapsed, setAheadCollapsed] = useState(false);
  const [behindCollapsed, setBehindCollapsed] = useState(true);
  const requestCounter = useRef(0);
  const viewRef = useRef<HTMLDivElement>(null);
  const showLabels = useElementWidth(viewRef) >= LABEL_MIN_WIDTH;

  const baseBranch = agent.source_branch ?? defaultBranch ?? 'main';
  const knownBase = agent.source_branch ?? defaultBranch;
  const localBranch = status?.local_branch ?? '';
  const hasRemote = status?.has_remote ?? false;

  const actions = useBranchActions(showNotice, setPullResult);

  // The default branch, once per workspace; "main" when it cannot be read.
  useEffect(() => {
    setDefaultBranch(null);
    if (!workspace) return;
    let current = true;
    backendApi
      .getDefaultBranch(workspace)
      .then((branch) => current && setDefaultBranch(typeof branch === 'string' && branch !== '' ? branch : 'main'))
      .catch(() => current && setDefaultBranch('main'));
    return () => {
      current = false;
    };
  }, [workspace]);

  const loadStatus = useCallback(() => {
    if (!workspace) return;
    ignoreFailure(backendApi.getBranchStatus(workspace).then((answer) => setStatus(answer ?? null)));
  }, [workspace]);

  useEffect(() => {
    setStatus(null);
    loadStatus();
  }, [loadStatus]);

  const agentId = agent.id;
  const mergeStateRequest = useRef(0);
  const loadMergeState = useCallback(() => {
    const request = ++mergeStateRequest.current;
    ignoreFailure(
      backendApi.getMergeState(agentId).then((answer) => {
        if (request === mergeStateRequest.current) setMergeStopped(answer?.in_progress === true);
      }),
    );
  }, [agentId]);

  useEffect(() => {
    setMergeStopped(false);
    loadMergeState();
  }, [loadMergeState]);

  const loadCommits = useCallback(() => {
    if (!workspace || knownBase === null) return;
    const request = ++requestCounter.current;
    setLoading(true);
    setLoadError(null);
    backendApi
      .getBranchCommits(workspace, knownBase)
      .then((answer) => {
        if (request !== requestCounter.current) return;
        setCommits(answer ?? { ahead: [], behind: [] });
        setCommitFiles(NO_FILES);
      })
      .catch((reason: unknown) => {
        if (request !== requestCounter.current) return;
        setLoadError(failureText(reason, 'Unknown error'));
      })
      .finally(() => {
        if (request === requestCounter.current) setLoading(false);
      });
  }, [workspace, knownBase]);

  useEffect(() => {
    loadCommits();
  }, [loadCommits]);

  useEffect(() => {
    return windowEvents.diffRefresh.listen(() => {
      loadCommits();
      loadStatus();
      loadMergeState();
    });
  }, [loadCommits, loadStatus, loadMergeState]);

  const fetchFiles = (hash: string) => {
    setCommitFiles((state) => ({
      ...state,
      loading: toggled(state.loading, hash, true),
      errors: without(state.errors, hash),
    }));
    backendApi
      .getCommitFiles(workspace, hash)
      .then((files) =>
        setCommitFiles((state) => ({ ...state, files: { ...state.files, [hash]: Array.isArray(files) ? files : [] } })),
      )
      .catch((reason: unknown) =>
        setCommitFiles((state) => ({ ...state, errors: { ...state.errors, [hash]: failureText(reason, 'Failed') } })),
      )
      .finally(() => setCommitFiles((state) => ({ ...state, loading: toggled(state.loading, hash, false) })));
  };

  const toggleCommit = (hash: string) => {
    const opening = !commitFiles.expanded.has(hash);
    setCommitFiles((state) => ({ ...state, expanded: toggled(state.expanded, hash, opening) }));
    if (opening && !(hash in commitFiles.files) && !commitFiles.loading.has(hash)) fetchFiles(hash);
  };

  const openCommitFile = (hash: string, filePath: string) =>
    windowEvents.openDiffViewer.send({ commitDiff: { workspacePath: workspace, commitHash: hash }, filePath });

  const running = actions.running;
  const noRemoteTip = hasRemote ? undefined : 'No remote configured';
  // "PR Branch" follows the figures the view shows: the commits ahead of the base on the remote.
  const noAhead = (commits?.ahead.length ?? 0) === 0;
  const pushRemote = status?.push_remote ?? null;
  const pushTarget = hasRemote && pushRemote && localBranch ? `${pushRemote}/${localBranch}` : null;
  const protectedBranch = isProtectedBranch(localBranch, defaultBranch);

  const renderGroup = (
    label: string,
    list: CommitInfo[],
    collapsed: boolean,
    toggle: () => void,
    accessibleLabel: string,
  ) => (
    <div role="group" aria-label={accessibleLabel}>
      <button
        type="button"
        aria-expanded={!collapsed}
        onClick={toggle}
        className="flex w-full items-center gap-1 px-2 py-1 text-left text-[11px] font-medium uppercase tracking-wide text-text-2 hover:text-text-1"
      >
        {collapsed ? <ChevronRightIcon size={10} /> : <ChevronDownIcon size={10} />}
        {label}
      </button>
      {!collapsed &&
        list.map((commit) => (
          <CommitRow
            key={commit.hash}
            commit={commit}
            expanded={commitFiles.expanded.has(commit.hash)}
            onToggle={() => toggleCommit(commit.hash)}
            files={commitFiles.files[commit.hash]}
            loadingFiles={commitFiles.loading.has(commit.hash)}
            fileError={commitFiles.errors[commit.hash]}
            onRetry={() => fetchFiles(commit.hash)}
            onOpenFile={(path) => openCommitFile(commit.hash, path)}
          />
        ))}
    </div>
  );

  let body;
  if (loading) body = <Placeholders count={3} />;
  else if (loadError !== null) {
    body = (
      <div role="alert" className="flex flex-col items-center gap-2 px-3 py-4 text-center text-[12px]">
        <span className="text-text-1">Could not load branch commits</span>
        <span className="whitespace-pre-wrap break-words text-text-3">{loadError}</span>
        <button
          type="button"
          onClick={loadCommits}
          className="rounded-md border border-border px-2 py-0.5 text-text-1 hover:bg-bg-2"
        >
          Retry
        </button>
      </div>
    );
  } else if (!commits || (commits.ahead.length === 0 && commits.behind.length === 0)) {
    body = (
      <div className="flex flex-col items-center gap-1 px-3 py-6 text-center">
        <span className="text-[13px] text-text-1">Up to date with remote</span>
        <span className="text-[12px] text-text-3">{baseBranch} matches its remote</span>
      </div>
    );
  } else {
    const { ahead, behind } = commits;
    body = (
      <div role="tree" aria-label="Branch commits">
        {ahead.length > 0 &&
          renderGroup(
            `Ahead (${ahead.length})`,
            ahead,
            aheadCollapsed,
            () => setAheadCollapsed((value) => !value),
            `${ahead.length} commits ahead`,
          )}
        {ahead.length > 0 && behind.length > 0 && (
          <div role="separator" className="my-1 border-t border-border-subtle" />
        )}
        {behind.length > 0 &&
          renderGroup(
            `Behind (${behind.length})`,
            behind,
            behindCollapsed,
            () => setBehindCollapsed((value) => !value),
            `${behind.length} commits behind`,
          )}
      </div>
    );
  }

  return (
    <div ref={viewRef} className="flex min-h-0 flex-1 flex-col">
      {notice !== null ? (
        <div role="status" className="flex items-center gap-1.5 border-b border-border-subtle px-3 py-1.5 text-[12px]">
          <span aria-hidden="true" className="text-status-success">
            ✓
          </span>
          <span className="text-status-success">{notice}</span>
          <span className="animate-pulse text-text-3">— refreshing...</span>
        </div>
      ) : (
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
            onClick={() => void actions.push(workspace, localBranch, defaultBranch)}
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
            onClick={() => void actions.pull(workspace)}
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
            onClick={() => setPrOpen(true)}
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
      )}
      {actions.failure && (
        <div
          role="alert"
          className="flex items-start gap-2 border-b border-border-subtle bg-status-error-dim px-3 py-1.5 text-[12px] text-status-error"
        >
          <div className="min-w-0 flex-1">
            <p className="break-words">{actions.failure.summary}</p>
            {actions.failure.detail && (
              <pre className="mt-1 max-h-[120px] overflow-auto whitespace-pre-wrap break-words font-mono text-[11px] text-text-2">
                {actions.failure.detail}
              </pre>
            )}
          </div>
          <button
            type="button"
            aria-label="Dismiss"
            onClick={actions.dismissFailure}
            className="shrink-0 rounded-sm px-1 text-text-2 hover:bg-bg-2"
          >
            ×
          </button>
        </div>
      )}
      {mergeStopped && !agentMergeStopped && !pullResult && <PullInProgressNote workspacePath={workspace} />}
      <div className="min-h-0 flex-1 overflow-y-auto">{body}</div>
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
