// What the branch view shows of the workspace, read from the core: its default branch, the state
// of its checked-out branch, the commits ahead of and behind the base, and whether a merge stopped
// in it. All of it is read again at every refresh of the diff views.
import { useCallback, useEffect, useRef, useState } from 'react';
import { backendApi } from '../../../bridge/backendApi';
import { failureText } from '../../../bridge/invoke';
import { ignoreFailure } from '../../../lib/failures';
import { windowEvents } from '../../../lib/windowEvents';
import type { StoreAgent } from '../../../types/agent';
import type { BranchCommits, BranchStatus } from '../../../types/git';

/** `onCommitsRead` runs each time a new list of commits arrives. */
export function useBranchData(agent: StoreAgent, onCommitsRead: () => void) {
  const workspace = agent.workspace_path ?? '';
  const [defaultBranch, setDefaultBranch] = useState<string | null>(null);
  const [commits, setCommits] = useState<BranchCommits | null>(null);
  const [status, setStatus] = useState<BranchStatus | null>(null);
  // A merge stopped in the workspace (a pull left it); an agent's own stopped merge is told by the
  // source-control panel instead.
  const [mergeStopped, setMergeStopped] = useState(false);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const requestCounter = useRef(0);
  const knownBase = agent.source_branch ?? defaultBranch;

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
        onCommitsRead();
      })
      .catch((reason: unknown) => {
        if (request !== requestCounter.current) return;
        setLoadError(failureText(reason, 'Unknown error'));
      })
      .finally(() => {
        if (request === requestCounter.current) setLoading(false);
      });
  }, [workspace, knownBase, onCommitsRead]);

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

  return { workspace, defaultBranch, commits, status, mergeStopped, loading, loadError, loadCommits };
}
