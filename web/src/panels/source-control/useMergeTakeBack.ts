// What the merge dialog takes back when it goes away without a finished merge: the panel's "wip"
// auto-commit, and the merge still running unless someone has begun resolving its conflicts.
import { useRef } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { useTakeBackOnLeave } from './useCleanupOnLeave';

export function useMergeTakeBack(agentId: string, autoCommitHash: string | null) {
  const conflictsShownRef = useRef(false);
  // The merge's fingerprint when its conflicts were shown (null when it could not be read).
  const shownStateRef = useRef<Promise<string | null> | null>(null);
  // A merge still running when the dialog goes away decides what is to be taken back: a conflict
  // nobody has touched since it was shown is given up; one that was (a file edited, resolved or
  // staged) stays in progress, and nothing of it is taken back.
  const takeBack = useTakeBackOnLeave(agentId, autoCommitHash, async () => {
    if (!conflictsShownRef.current) return 'none';
    const shown = await (shownStateRef.current ?? Promise.resolve(null));
    const now = await backendApi.getMergeState(agentId);
    if (!now?.in_progress) return 'none';
    return shown !== null && now.fingerprint === shown ? 'abort' : 'keep';
  });

  /** The merge stopped on conflicts, now shown; `fingerprint` is the merge's, when the answer has it. */
  const conflictsShown = (fingerprint: string | undefined) => {
    conflictsShownRef.current = true;
    shownStateRef.current =
      fingerprint !== undefined
        ? Promise.resolve(fingerprint)
        : backendApi.getMergeState(agentId).then(
            (state) => state?.fingerprint ?? null,
            () => null,
          );
  };

  /** The merge was aborted: nothing of it is left to take back. */
  const conflictsGone = () => {
    conflictsShownRef.current = false;
  };

  return { takeBack, conflictsShown, conflictsGone };
}
