// Work a dialog must do when it goes away, however that happens (a button, Escape, the agent's
// removal, the panel closing). Runs once, after the component is really gone: strict mode's trial
// unmount, which mounts the component again at once, does not count.
import { useEffect, useRef } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { droppingFailure, ignoreFailure } from '../../lib/failures';
import { windowEvents } from '../../lib/windowEvents';
import { useAgentStore } from '../../stores/agentStore';

export function useCleanupOnLeave(cleanup: () => void): void {
  const cleanupRef = useRef(cleanup);
  cleanupRef.current = cleanup;
  const mountedRef = useRef(false);

  useEffect(() => {
    mountedRef.current = true;
    return () => {
      mountedRef.current = false;
      queueMicrotask(() => {
        if (!mountedRef.current) cleanupRef.current();
      });
    };
  }, []);
}

export interface TakeBack {
  /** The dialog finished its job: nothing is taken back. */
  finish: () => void;
  /** The dialog's run in flight; what is taken back is decided once it has ended. */
  track: (run: Promise<void>) => void;
}

/** What to do with a merge in progress when its dialog goes away unfinished. */
export type MergeLeft = 'none' | 'abort' | 'keep';

/** The status-bar text after a merge given up on closing its dialog. */
export const MERGE_ABORTED_TEXT = 'Merge aborted; your edits were restored';

/**
 * An agent's merge or pull-request dialog left unfinished takes back what it started, in order and
 * dropping each failure: the merge in progress (when mergeLeft says 'abort' at that time), then the
 * panel's "wip" auto-commit; then the panels refresh. A merge kept in progress (someone has started
 * resolving it) keeps the auto-commit too, which is part of it.
 */
export function useTakeBackOnLeave(
  agentId: string,
  autoCommitHash: string | null,
  mergeLeft: () => Promise<MergeLeft> = () => Promise.resolve('none'),
): TakeBack {
  const doneRef = useRef(false);
  const runRef = useRef<Promise<void>>(Promise.resolve());
  useCleanupOnLeave(() => {
    ignoreFailure(
      runRef.current.then(async () => {
        if (doneRef.current) return;
        const merge = await droppingFailure(mergeLeft(), 'keep');
        if (merge === 'abort') {
          const aborted = await backendApi.abortMerge(agentId).then(
            () => true,
            () => false,
          );
          if (aborted) useAgentStore.getState().setStatusMessage(MERGE_ABORTED_TEXT);
        }
        if (autoCommitHash && merge !== 'keep')
          await droppingFailure(backendApi.undoLastCommit(agentId, autoCommitHash));
        windowEvents.diffRefresh.send();
      }),
    );
  });
  return {
    finish: () => {
      doneRef.current = true;
    },
    track: (run) => {
      runRef.current = run;
    },
  };
}
