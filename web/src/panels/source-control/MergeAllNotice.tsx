// Where "Merge All Committed Agents" stopped, in a dialog that stays until the user dismisses it.
// Mounted once by the application root.
import { ErrorDialog } from '../../ui/dialogs/ErrorDialog';
import { MERGE_ALL_STOPPED_TITLE, useMergeAllStore } from '../../stores/mergeAll';

export function MergeAllNotice() {
  const stop = useMergeAllStore((state) => state.stop);
  if (stop === null) return null;
  return (
    <ErrorDialog
      title={MERGE_ALL_STOPPED_TITLE}
      message={stop}
      onClose={() => useMergeAllStore.setState({ stop: null })}
    />
  );
}
