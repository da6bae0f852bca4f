// One file's diff (dock component "diff-viewer"): the uncommitted change of a file in an agent's
// folder, its change in one commit, or its difference between a workspace's branch and the
// remote's copy. A failed request and an empty answer look alike: "No diff available" with Retry.
import { useCallback, useEffect, useRef, useState } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { windowEvents } from '../../lib/windowEvents';
import { useAgentStore } from '../../stores/agentStore';
import { DiffView } from './DiffView';
import { droppingFailure } from '../../lib/failures';

export interface DiffViewerPanelProps {
  panelAgentId: string;
  filePath: string;
  branchDiff?: { workspacePath: string; targetBranch: string };
  commitDiff?: { workspacePath: string; commitHash: string };
}

function requestFor({ panelAgentId, filePath, branchDiff, commitDiff }: DiffViewerPanelProps): Promise<string> | null {
  if (!filePath) return null;
  if (commitDiff) return backendApi.getCommitFileDiff(commitDiff.workspacePath, commitDiff.commitHash, filePath);
  if (branchDiff) {
    return backendApi.getWorkspaceBranchFileDiff(branchDiff.workspacePath, filePath, branchDiff.targetBranch ?? null);
  }
  if (!panelAgentId) return null;
  return backendApi.getFileDiff(panelAgentId, filePath);
}

export function DiffViewerPanel(props: DiffViewerPanelProps) {
  const { panelAgentId, filePath, branchDiff, commitDiff } = props;
  // An agent's own change follows the agent's git state: once merged it is in the source branch,
  // and the diff from before the merge would only mislead.
  const agentDiff = !branchDiff && !commitDiff;
  const gitState = useAgentStore((state) => {
    if (!agentDiff) return null;
    const agent = state.agents.find((candidate) => candidate.id === panelAgentId);
    return agent ? `${agent.git_status}\n${agent.source_branch ?? ''}` : null;
  });
  const [gitStatus, sourceBranch] = gitState === null ? [null, ''] : gitState.split('\n');
  const merged = gitStatus === 'Merged';
  const [diffText, setDiffText] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  // Only the newest request may set the text; an older answer arriving late is dropped.
  const generation = useRef(0);

  // The parameters as texts, so a new but equal object from the dock does not reload.
  const branchKey = branchDiff ? `${branchDiff.workspacePath}\n${branchDiff.targetBranch ?? ''}` : '';
  const commitKey = commitDiff ? `${commitDiff.workspacePath}\n${commitDiff.commitHash}` : '';
  const propsRef = useRef(props);
  propsRef.current = props;

  const load = useCallback(() => {
    const current = ++generation.current;
    const request = requestFor(propsRef.current);
    if (!request) {
      setDiffText(null);
      setLoading(false);
      return;
    }
    setLoading(true);
    droppingFailure(
      request.then((text) => (typeof text === 'string' ? text : null)),
      null,
    ).then((text) => {
      if (current !== generation.current) return;
      setDiffText(text);
      setLoading(false);
    });
  }, []);

  useEffect(() => {
    if (merged) return undefined;
    load();
    return () => {
      generation.current += 1;
    };
  }, [load, panelAgentId, filePath, branchKey, commitKey, gitStatus, merged]);

  // After a commit, a merge or a pull the file's change is read again.
  useEffect(() => {
    if (!agentDiff || merged) return undefined;
    return windowEvents.diffRefresh.listen(() => load());
  }, [agentDiff, merged, load]);

  if (merged) {
    return (
      <div role="status" className="flex h-full flex-col items-center justify-center gap-1 bg-bg-0 text-[13px]">
        <span className="text-status-success">Merged into {sourceBranch || 'branch'}</span>
        <span className="text-[12px] text-text-2">This change is now part of {sourceBranch || 'the branch'}.</span>
      </div>
    );
  }

  if (loading) {
    return (
      <div className="flex h-full items-center justify-center bg-bg-0 text-[13px] text-text-2">Loading diff...</div>
    );
  }
  if (!diffText) {
    return (
      <div className="flex h-full flex-col items-center justify-center gap-3 bg-bg-0 text-[13px] text-text-2">
        <span>No diff available</span>
        <button
          type="button"
          onClick={load}
          className="flex items-center gap-1.5 rounded border border-border px-2.5 py-1 text-[12px] text-text-1 hover:bg-bg-2"
        >
          <svg
            width="12"
            height="12"
            viewBox="0 0 12 12"
            fill="none"
            stroke="currentColor"
            strokeWidth="1.4"
            aria-hidden="true"
          >
            <path d="M10 6a4 4 0 1 1-1.2-2.85M10 1.5V4H7.5" strokeLinecap="round" strokeLinejoin="round" />
          </svg>
          Retry
        </button>
      </div>
    );
  }
  return (
    <div className="h-full overflow-auto bg-bg-0">
      <DiffView diffText={diffText} loading={false} />
    </div>
  );
}
