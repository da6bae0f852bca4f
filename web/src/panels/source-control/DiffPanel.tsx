// Source control for the selected agent (dock component "diff"): the "Changes" tab lists what the
// agent changed with the commit, merge and pull-request actions; the "Branch" tab shows the
// workspace's branch against its remote.
import { useEffect, useMemo, useState } from 'react';
import { useAgentStore } from '../../stores/agentStore';
import { isActiveWorkspaceAgent } from '../../lib/agentUtils';
import { windowEvents } from '../../lib/windowEvents';
import { LoadingAnimation } from '../../ui/toasts/GeneratingIndicator';
import { BranchView } from './branch/BranchView';
import { ChangesList } from './ChangesList';
import { CommitDialog } from './CommitDialog';
import { GitActions } from './GitActions';
import { findOverlappingFiles } from './overlaps';
import { SourceControlTabs, type SourceControlTab } from './SourceControlTabs';
import { useFileSelection } from './useFileSelection';
import { useTransientNote } from './useTransientNote';
import { useUnifiedDiff } from './useUnifiedDiff';

/** How long the refreshing note stays at most when no refresh answer comes. */
export const REFRESHING_NOTE_MS = 8_000;

export function DiffPanel() {
  const { results, loading } = useUnifiedDiff();
  const selectedAgentId = useAgentStore((state) => state.selectedAgentId);
  const agent = useAgentStore((state) => state.agents.find((candidate) => candidate.id === state.selectedAgentId));
  const agents = useAgentStore((state) => state.agents);
  const [tab, setTab] = useState<SourceControlTab>('changes');
  const [refreshing, showRefreshing] = useTransientNote(REFRESHING_NOTE_MS);
  const [commitFiles, setCommitFiles] = useState<string[] | null>(null);

  const hasWorkspaceAgent = !!agent && typeof agent.workspace_path === 'string' && agent.workspace_path !== '';
  const activeAgent = agent && isActiveWorkspaceAgent(agent) ? agent : undefined;

  const files = useMemo(
    () => (activeAgent ? (results.find((record) => record.agent_id === activeAgent.id)?.changes ?? []) : []),
    [results, activeAgent],
  );
  const overlaps = useMemo(() => findOverlappingFiles(results), [results]);
  const overlapAgentNames = useMemo(() => {
    const names: Record<string, string[]> = {};
    for (const overlap of overlaps) {
      names[overlap.path] = overlap.agent_ids.map((id) => agents.find((candidate) => candidate.id === id)?.name ?? id);
    }
    return names;
  }, [overlaps, agents]);
  const uncommittedCount = files.filter((file) => !file.committed).length;
  const selection = useFileSelection(files);
  const clearSelection = selection.clear;

  // Another agent: back to the changes, with nothing selected.
  useEffect(() => {
    setTab('changes');
    clearSelection();
    setCommitFiles(null);
  }, [selectedAgentId, clearSelection]);

  const openFile = (path: string) => {
    if (selectedAgentId) windowEvents.openDiffViewer.send({ agentId: selectedAgentId, filePath: path });
  };

  let content;
  if (files.length === 0 && agent?.git_status === 'Merged') {
    content = <MergedNote branch={agent.source_branch} commit={agent.commit_hash} />;
  } else if (files.length === 0) {
    content = (
      <div className="flex flex-1 flex-col items-center justify-center gap-1 text-center">
        <span className="text-[13px] text-text-1">No changes yet</span>
        <span className="text-[12px] text-text-3">Your agent hasn't modified any files.</span>
      </div>
    );
  } else if (refreshing !== null) {
    content = (
      <div role="status" className="flex flex-1 flex-col items-center justify-center gap-2 text-[12px]">
        <LoadingAnimation />
        <span className="text-status-success">{refreshing}</span>
        <span className="text-text-3">Refreshing...</span>
      </div>
    );
  } else {
    content = (
      <ChangesList
        files={files}
        overlaps={overlaps}
        overlapAgentNames={overlapAgentNames}
        selectedFiles={selection.selection}
        onToggleSelect={selection.toggle}
        onOpenFile={openFile}
        onCommitFiles={setCommitFiles}
        onDeselectAll={selection.deselectAll}
      />
    );
  }

  let body;
  if (tab === 'branch' && hasWorkspaceAgent && agent) {
    body = <BranchView agent={agent} />;
  } else if (loading) {
    body = (
      <div className="flex flex-1 flex-col items-center justify-center gap-2 text-[12px] text-text-2">
        <LoadingAnimation />
        <span>Computing changes...</span>
      </div>
    );
  } else {
    // The toolbar keeps its place whatever the list shows, so a dialog it opened stays open.
    body = (
      <>
        <GitActions
          key={selectedAgentId ?? ''}
          agentId={selectedAgentId}
          hasChanges={files.length > 0}
          uncommittedCount={uncommittedCount}
          onRefreshing={showRefreshing}
        />
        {content}
        {commitFiles && selectedAgentId && (
          <CommitDialog agentId={selectedAgentId} files={commitFiles} onClose={() => setCommitFiles(null)} />
        )}
      </>
    );
  }

  return (
    <div className="flex h-full flex-col bg-bg-1" data-testid="source-control">
      <SourceControlTabs tab={tab} onTab={setTab} hasWorkspaceAgent={hasWorkspaceAgent} />
      <div role="tabpanel" className="flex min-h-0 flex-1 flex-col">
        {body}
      </div>
    </div>
  );
}

/** A merged agent's work is in its source branch now: where, and in which commit. */
function MergedNote({ branch, commit }: { branch: string | null; commit: string | null }) {
  return (
    <div role="status" className="flex flex-1 flex-col items-center justify-center gap-1 text-center">
      <span className="text-[13px] text-status-success">Merged into {branch ?? 'branch'}</span>
      {commit && <span className="font-mono text-[12px] text-text-2">Merge commit {commit.slice(0, 7)}</span>}
    </div>
  );
}
