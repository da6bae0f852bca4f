// What became of the user's uncommitted changes that a merge put aside, once that merge ended: back
// in place (said in the status bar), or kept in the stash (said in a dialog that stays until the
// user dismisses it, one after another, naming the stash entry and the files left in conflict).
// Mounted once by the application root.
import { useEffect, useState } from 'react';
import { listenTo, MERGE_STASH, type MergeStashPayload } from '../../bridge/events';
import { ignoreFailure } from '../../lib/failures';
import { useAgentStore } from '../../stores/agentStore';
import { ErrorDialog } from '../../ui/dialogs/ErrorDialog';

export const STASH_KEPT_TITLE = 'Your changes are kept in the stash';

export function MergeStashNotices() {
  const [kept, setKept] = useState<MergeStashPayload[]>([]);

  useEffect(() => {
    let stopped = false;
    let unlisten: (() => void) | null = null;
    ignoreFailure(
      listenTo(MERGE_STASH, (payload) => {
        if (stopped || typeof payload?.message !== 'string') return;
        if (payload.restored) useAgentStore.getState().setStatusMessage(payload.message);
        else setKept((list) => [...list, payload]);
      }).then((stop) => {
        if (stopped) stop();
        else unlisten = stop;
      }),
    );
    return () => {
      stopped = true;
      unlisten?.();
    };
  }, []);

  const first = kept[0];
  if (!first) return null;
  return (
    <ErrorDialog title={STASH_KEPT_TITLE} message={first.message} onClose={() => setKept((list) => list.slice(1))} />
  );
}
