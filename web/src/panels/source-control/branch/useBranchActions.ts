// Push and pull of the workspace's branch. One action at a time (a synchronous guard, so a double
// click cannot start two); each shows its progress in place and in the status bar, and a failure
// keeps git's own text where the user can read it.
import { useCallback, useRef, useState } from 'react';
import { backendApi } from '../../../bridge/backendApi';
import { failureText } from '../../../bridge/invoke';
import { windowEvents } from '../../../lib/windowEvents';
import { useAgentStore } from '../../../stores/agentStore';
import { showConfirm } from '../../../stores/dialogStore';
import type { PullResult } from '../../../types/git';
import { droppingFailure } from '../../../lib/failures';

export type BranchAction = 'push' | 'pull';

export const NON_FAST_FORWARD_TEXT = 'Push rejected — pull first to sync with remote';

/** A failed push or pull: the short text, and git's own words when they say more. */
export interface ActionFailure {
  summary: string;
  detail: string | null;
}

const PROTECTED_BRANCHES = new Set(['main', 'master']);

/** A branch a push asks about first: main, master, and the repository's default branch ("trunk"). */
export function isProtectedBranch(branch: string, defaultBranch: string | null): boolean {
  return PROTECTED_BRANCHES.has(branch) || (defaultBranch !== null && branch === defaultBranch);
}

function setStatus(text: string | null): void {
  useAgentStore.getState().setStatusMessage(text);
}

export function useBranchActions(onNotice: (text: string) => void, onPullConflicts: (result: PullResult) => void) {
  const [running, setRunning] = useState<BranchAction | null>(null);
  const [failure, setFailure] = useState<ActionFailure | null>(null);
  const guard = useRef<BranchAction | null>(null);

  const start = (action: BranchAction) => {
    guard.current = action;
    setRunning(action);
    setFailure(null);
  };
  const finish = () => {
    guard.current = null;
    setRunning(null);
  };
  const fail = (summary: string, detail: string | null) => {
    setStatus(summary);
    setFailure({ summary, detail: detail !== null && detail !== summary ? detail : null });
  };

  const push = useCallback(
    async (workspace: string, localBranch: string, defaultBranch: string | null) => {
      if (guard.current !== null) return;
      if (isProtectedBranch(localBranch, defaultBranch)) {
        // Held while the question is open, so a second click does not ask twice.
        guard.current = 'push';
        const answer = await droppingFailure(
          showConfirm({
            title: 'Protected Branch',
            message: `You're about to push directly to ${localBranch}. Are you sure?`,
            okLabel: 'Push',
            // Enter on the question as it appears backs out: nothing reaches the branch by accident.
            focused: 'cancel',
          }),
          null,
        );
        guard.current = null;
        if (answer !== true) return;
      }
      start('push');
      setStatus('Pushing...');
      try {
        const result = await backendApi.pushBranch(workspace, null, null);
        if (result?.success) {
          const done = `Pushed to ${result.remote}`;
          setStatus(done);
          onNotice(done);
        } else {
          const error = result?.error ?? '';
          if (error.includes('non-fast-forward')) fail(NON_FAST_FORWARD_TEXT, error);
          else fail(error !== '' ? error : 'Push failed', null);
        }
        windowEvents.diffRefresh.send();
      } catch (reason) {
        fail(failureText(reason, 'Push failed'), null);
      } finally {
        finish();
      }
    },
    [onNotice],
  );

  const pull = useCallback(
    async (workspace: string) => {
      if (guard.current !== null) return;
      start('pull');
      setStatus('Pulling...');
      try {
        const result = await backendApi.pullBranch(workspace);
        if (result?.success) {
          setStatus('Pulled latest changes');
          onNotice('Pulled latest changes');
        } else if (result?.conflicts && result.conflicts.length > 0) {
          const count = result.conflicts.length;
          setStatus(`Pull stopped on ${count} conflicted file${count === 1 ? '' : 's'}`);
          onPullConflicts(result);
        } else {
          fail(result?.error ? result.error : 'Pull failed', null);
        }
        windowEvents.diffRefresh.send();
      } catch (reason) {
        fail(failureText(reason, 'Pull failed'), null);
      } finally {
        finish();
      }
    },
    [onNotice, onPullConflicts],
  );

  return { running, failure, dismissFailure: () => setFailure(null), push, pull };
}
