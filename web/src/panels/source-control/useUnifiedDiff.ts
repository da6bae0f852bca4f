// The changes of every workspace agent, as the source-control panel and the sidebar's totals show
// them. One load at a time; a trigger that arrives while a load runs starts one more load after it
// (the running load may have started before the commit it should show). Loads start on mounting,
// every POLL_INTERVAL_MS while an agent works or a merge stopped on conflicts (the refresh is when a
// merge the user ended by a commit brings their put-aside edits home), on "vorn:diff-refresh", when
// an agent turns idle, and whenever the agents' git facts change: an agent comes (a resumed one
// after a restart) or goes, or its git state, last commit or worktree changes. Besides, the agent
// the panel shows is looked at every SELECTED_POLL_MS, so that what is done in its worktree from
// outside (a commit in a terminal, a new file, a staged change) shows within about a second; that
// look reads that one worktree only, one look at a time, and not while the window is hidden.
import { useCallback, useEffect, useRef, useState } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { useAgentStore } from '../../stores/agentStore';
import { isActiveWorkspaceAgent } from '../../lib/agentUtils';
import { windowEvents } from '../../lib/windowEvents';
import type { DiffSummary, StoreAgent } from '../../types/agent';
import type { WorktreeDiff } from '../../types/git';
import { droppingFailure } from '../../lib/failures';

export const POLL_INTERVAL_MS = 5_000;
export const SELECTED_POLL_MS = 1_000;

/** Agents whose program runs a task the user gave it: while one does, the changes are polled. */
function anyAgentWorking(agents: readonly StoreAgent[], taskStartedAt: Readonly<Record<string, number>>): boolean {
  return agents.some((agent) => agent._state === 'init' && Object.hasOwn(taskStartedAt, agent.id));
}

/**
 * Agents whose merge stopped on conflicts: while one is, the changes are polled too, so that a
 * merge the user ends by a commit of their own is noticed and their put-aside edits come home.
 */
function anyMergeInProgress(agents: readonly StoreAgent[]): boolean {
  return agents.some((agent) => agent.git_status === 'Conflicted');
}

function idleIds(agents: readonly StoreAgent[]): Set<string> {
  return new Set(agents.filter((agent) => agent._state === 'idle').map((agent) => agent.id));
}

/** What the listed changes depend on, per agent, as one text. */
function gitFacts(agents: readonly StoreAgent[]): string {
  return agents
    .map((agent) => `${agent.id}\t${agent.git_status}\t${agent.commit_hash ?? ''}\t${agent.worktree_path ?? ''}`)
    .join('\n');
}

/** The selected agent when it is an active workspace agent: the one whose worktree is looked at. */
function shownAgentId(state: ReturnType<typeof useAgentStore.getState>): string | null {
  const agent = state.agents.find((candidate) => candidate.id === state.selectedAgentId);
  return agent && isActiveWorkspaceAgent(agent) ? agent.id : null;
}

/** The list with the agent's record replaced by fresh (or dropped); the same list when nothing changed. */
function withRecord(list: WorktreeDiff[], agentId: string, fresh: WorktreeDiff | undefined): WorktreeDiff[] {
  const index = list.findIndex((record) => record.agent_id === agentId);
  if (index < 0) return fresh ? [...list, fresh] : list;
  if (fresh && JSON.stringify(list[index]) === JSON.stringify(fresh)) return list;
  const next = list.slice();
  if (fresh) next[index] = fresh;
  else next.splice(index, 1);
  return next;
}

function summariesOf(results: readonly WorktreeDiff[]): Record<string, DiffSummary> {
  const agents = useAgentStore.getState().agents;
  const summaries: Record<string, DiffSummary> = {};
  for (const record of results) {
    const agent = agents.find((candidate) => candidate.id === record.agent_id);
    if (agent && isActiveWorkspaceAgent(agent)) {
      summaries[record.agent_id] = { insertions: record.total_insertions, deletions: record.total_deletions };
    }
  }
  return summaries;
}

export function useUnifiedDiff(): { results: WorktreeDiff[]; loading: boolean } {
  const [results, setResults] = useState<WorktreeDiff[]>([]);
  const [loading, setLoading] = useState(true);
  const working = useAgentStore(
    (state) => anyAgentWorking(state.agents, state.agentTaskStartedAt) || anyMergeInProgress(state.agents),
  );
  const shownId = useAgentStore(shownAgentId);
  const loadRef = useRef<() => void>(() => undefined);
  const refreshRequested = useRef(false);
  const resultsRef = useRef<WorktreeDiff[]>([]);

  const publish = useCallback((list: WorktreeDiff[]) => {
    resultsRef.current = list;
    setResults(list);
    useAgentStore.getState().updateDiffSummaries(summariesOf(list));
  }, []);

  useEffect(() => {
    let mounted = true;
    let inFlight = false;
    let again = false;
    let firstLoad = true;

    const load = () => {
      if (!mounted) return;
      if (inFlight) {
        again = true;
        return;
      }
      inFlight = true;
      backendApi
        .getUnifiedDiff()
        .then((answer) => {
          if (!mounted) return;
          publish(Array.isArray(answer) ? answer : []);
          if (firstLoad) setLoading(false);
          // A refresh is answered by a load that started after it was asked for.
          if (refreshRequested.current && !again) {
            refreshRequested.current = false;
            windowEvents.diffRefreshComplete.send();
          }
        })
        .catch((error: unknown) => {
          if (!mounted) return;
          if (firstLoad) {
            publish([]);
            setLoading(false);
          }
          console.warn('[DiffPanel] poll failed:', error);
        })
        .finally(() => {
          firstLoad = false;
          inFlight = false;
          if (again && mounted) {
            again = false;
            load();
          }
        });
    };
    loadRef.current = load;

    const onRefresh = () => {
      refreshRequested.current = true;
      load();
    };
    const endRefresh = windowEvents.diffRefresh.listen(onRefresh);

    let previousIdle = idleIds(useAgentStore.getState().agents);
    let previousAgents = useAgentStore.getState().agents;
    let previousFacts = gitFacts(previousAgents);
    const unsubscribe = useAgentStore.subscribe((state) => {
      if (state.agents === previousAgents) return;
      previousAgents = state.agents;
      const idle = idleIds(state.agents);
      const newlyIdle = [...idle].some((id) => !previousIdle.has(id));
      previousIdle = idle;
      const facts = gitFacts(state.agents);
      const factsChanged = facts !== previousFacts;
      previousFacts = facts;
      if (newlyIdle || factsChanged) load();
    });

    load();
    return () => {
      mounted = false;
      endRefresh();
      unsubscribe();
    };
  }, [publish]);

  useEffect(() => {
    if (shownId === null) return;
    let stopped = false;
    let looking = false;
    const look = () => {
      if (looking || document.hidden) return;
      looking = true;
      droppingFailure(
        backendApi.getUnifiedDiff(shownId).then((answer) => {
          if (stopped || !Array.isArray(answer)) return;
          const fresh = answer.find((record) => record.agent_id === shownId);
          const next = withRecord(resultsRef.current, shownId, fresh);
          if (next !== resultsRef.current) publish(next);
        }),
      ).finally(() => {
        looking = false;
      });
    };
    const timer = setInterval(look, SELECTED_POLL_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, [shownId, publish]);

  useEffect(() => {
    if (!working) return;
    const timer = setInterval(() => loadRef.current(), POLL_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [working]);

  return { results, loading };
}
