// The branch view's body: the commits ahead of and behind the remote in two groups that fold, each
// commit opening onto its files; or the placeholders while they load, the failure with a retry,
// or the note that the branch is up to date.
import { useState } from 'react';
import { windowEvents } from '../../../lib/windowEvents';
import { ChevronDownIcon, ChevronRightIcon } from '../../../ui/icons';
import type { BranchCommits, CommitInfo } from '../../../types/git';
import { CommitRow, Placeholders } from './CommitRow';
import type { CommitFiles } from './useCommitFiles';

interface GroupProps {
  label: string;
  accessibleLabel: string;
  list: CommitInfo[];
  collapsed: boolean;
  toggle: () => void;
  workspace: string;
  files: CommitFiles;
}

function CommitGroup({ label, accessibleLabel, list, collapsed, toggle, workspace, files }: GroupProps) {
  const { commitFiles, toggleCommit, fetchFiles } = files;
  const openCommitFile = (hash: string, filePath: string) =>
    windowEvents.openDiffViewer.send({ commitDiff: { workspacePath: workspace, commitHash: hash }, filePath });
  return (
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
}

interface Props {
  commits: BranchCommits | null;
  loading: boolean;
  loadError: string | null;
  onRetry: () => void;
  baseBranch: string;
  workspace: string;
  files: CommitFiles;
}

export function BranchCommitList({ commits, loading, loadError, onRetry, baseBranch, workspace, files }: Props) {
  const [aheadCollapsed, setAheadCollapsed] = useState(false);
  const [behindCollapsed, setBehindCollapsed] = useState(true);

  if (loading) return <Placeholders count={3} />;
  if (loadError !== null) {
    return (
      <div role="alert" className="flex flex-col items-center gap-2 px-3 py-4 text-center text-[12px]">
        <span className="text-text-1">Could not load branch commits</span>
        <span className="whitespace-pre-wrap break-words text-text-3">{loadError}</span>
        <button
          type="button"
          onClick={onRetry}
          className="rounded-md border border-border px-2 py-0.5 text-text-1 hover:bg-bg-2"
        >
          Retry
        </button>
      </div>
    );
  }
  if (!commits || (commits.ahead.length === 0 && commits.behind.length === 0)) {
    return (
      <div className="flex flex-col items-center gap-1 px-3 py-6 text-center">
        <span className="text-[13px] text-text-1">Up to date with remote</span>
        <span className="text-[12px] text-text-3">{baseBranch} matches its remote</span>
      </div>
    );
  }
  const { ahead, behind } = commits;
  return (
    <div role="tree" aria-label="Branch commits">
      {ahead.length > 0 && (
        <CommitGroup
          label={`Ahead (${ahead.length})`}
          accessibleLabel={`${ahead.length} commits ahead`}
          list={ahead}
          collapsed={aheadCollapsed}
          toggle={() => setAheadCollapsed((value) => !value)}
          workspace={workspace}
          files={files}
        />
      )}
      {ahead.length > 0 && behind.length > 0 && <div role="separator" className="my-1 border-t border-border-subtle" />}
      {behind.length > 0 && (
        <CommitGroup
          label={`Behind (${behind.length})`}
          accessibleLabel={`${behind.length} commits behind`}
          list={behind}
          collapsed={behindCollapsed}
          toggle={() => setBehindCollapsed((value) => !value)}
          workspace={workspace}
          files={files}
        />
      )}
    </div>
  );
}
