// Source control for the selected agent (dock component "diff"): the "Changes" tab lists what the
// agent changed with the commit, merge and pull-request actions; the "Branch" tab shows the
// workspace's branch against its remote.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useAgentStore } from '../../stores/agentStore';
import { isActiveWorkspaceAgent } from '../../lib/agentUtils';
import { windowEvents } from '../../lib/windowEvents';
import { LoadingAnimation } from '../../ui/toasts/GeneratingIndicator';
import { BranchView } from './branch/BranchView';
import { ChangesList, type SelectModifiers } from './ChangesList';
import { CommitDialog } from './CommitDialog';
import { GitActions } from './GitActions';
import { findOverlappingFiles } from './overlaps';
import { useTransientNote } from './useTransientNote';
import { useUnifiedDiff } from './useUnifiedDiff';

/** How long the refreshing note stays at most when no refresh answer comes. */
export const REFRESHING_NOTE_MS = 8_000;

type Tab = 'changes' | 'branch';

export function DiffPanel() {
  const { results, loading } = useUnifiedDiff();
  const selectedAgentId = useAgentStore((state) => state.selectedAgentId);
  const agent = useAgentStore((state) => state.agents.find((candidate) => candidate.id === state.selectedAgentId));
  const agents = useAgentStore((state) => state.agents);
  const [tab, setTab] = useState<Tab>('changes');
  const [selection, setSelection] = useState<ReadonlySet<string>>(new Set());
  const lastClicked = useRef(-1);
  const [refreshing, showRefreshing] = useTransientNote(REFRESHING_NOTE_MS);
  const [commitFiles, setCommitFiles] = useState<string[] | null>(null);
  const changesTab = useRef<HTMLButtonElement>(null);
  const branchTab = useRef<HTMLButtonElement>(null);

  const hasWorkspaceAgent = !!agent && typeof agent.workspace_path === 'string' && agent.workspace_path !== '';
  const activeAgent = agent && isActiveWorkspaceAgent(agent) ? agent : undefined;

  // Another agent: back to the changes, with nothing selected.
  useEffect(() => {
    setTab('changes');
    setSelection(new Set());
    lastClicked.current = -1;
    setCommitFiles(null);
  }, [selectedAgentId]);

  // "Focus Source Control" (menu, palette, shortcut) brings the keyboard here: to the open tab,
  // from which Tab reaches the toolbar and the list. The dock shows the panel first.
  const tabRef = useRef(tab);
  tabRef.current = tab;
  useEffect(() => {
    return windowEvents.focusPanel.listen((detail) => {
      if (detail?.type !== 'diff') return;
      window.requestAnimationFrame(() => (tabRef.current === 'branch' ? branchTab : changesTab).current?.focus());
    });
  }, []);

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

  const onToggleSelect = (path: string, modifiers: SelectModifiers) => {
    const index = files.findIndex((file) => file.path === path);
    setSelection((current) => {
      if (modifiers.ctrl || modifiers.meta) {
        const next = new Set(current);
        if (next.has(path)) next.delete(path);
        else next.add(path);
        return next;
      }
      if (modifiers.shift && lastClicked.current >= 0 && lastClicked.current < files.length && index >= 0) {
        const next = new Set(current);
        const [from, to] = lastClicked.current < index ? [lastClicked.current, index] : [index, lastClicked.current];
        for (const file of files.slice(from, to + 1)) next.add(file.path);
        return next;
      }
      return new Set([path]);
    });
    lastClicked.current = index;
  };

  const openFile = (path: string) => {
    if (selectedAgentId) windowEvents.openDiffViewer.send({ agentId: selectedAgentId, filePath: path });
  };

  const onTabKey = (event: KeyboardEvent) => {
    if (event.key === 'ArrowRight' && hasWorkspaceAgent) {
      event.preventDefault();
      setTab('branch');
      branchTab.current?.focus();
    } else if (event.key === 'ArrowLeft') {
      event.preventDefault();
      setTab('changes');
      changesTab.current?.focus();
    }
  };

  const tabClass = (active: boolean) =>
    `px-3 py-1.5 text-[12px] border-b-2 ${
      active ? 'border-accent text-text-0' : 'border-transparent text-text-2 hover:text-text-1'
    } disabled:cursor-default disabled:opacity-40`;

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
        selectedFiles={selection}
        onToggleSelect={onToggleSelect}
        onOpenFile={openFile}
        onCommitFiles={setCommitFiles}
        onDeselectAll={() => setSelection(new Set())}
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
      <div
        role="tablist"
        aria-label="Source control"
        className="flex shrink-0 border-b border-border"
        onKeyDown={onTabKey}
      >
        <button
          ref={changesTab}
          type="button"
          role="tab"
          aria-selected={tab === 'changes'}
          tabIndex={tab === 'changes' ? 0 : -1}
          onClick={() => setTab('changes')}
          className={tabClass(tab === 'changes')}
        >
          Changes
        </button>
        <button
          ref={branchTab}
          type="button"
          role="tab"
          aria-selected={tab === 'branch'}
          tabIndex={tab === 'branch' ? 0 : -1}
          disabled={!hasWorkspaceAgent}
          title={hasWorkspaceAgent ? undefined : 'Select a workspace agent to view branch'}
          onClick={() => setTab('branch')}
          className={tabClass(tab === 'branch')}
        >
          Branch
        </button>
      </div>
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
