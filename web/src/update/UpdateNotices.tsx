// The start-up notices: a rollback comes first; What's New follows once it is dismissed.
import { RollbackNotice } from './RollbackNotice';
import { useUpdateStore } from '../stores/updateStore';
import { WhatsNewDialog } from './WhatsNewDialog';

export function UpdateNotices() {
  const rollbackInfo = useUpdateStore((state) => state.rollbackInfo);
  const showWhatsNew = useUpdateStore((state) => state.showWhatsNew);

  if (rollbackInfo) {
    return <RollbackNotice info={rollbackInfo} onDismiss={() => useUpdateStore.getState().setRollbackInfo(null)} />;
  }
  if (showWhatsNew) return <WhatsNewDialog onDismiss={() => useUpdateStore.getState().setShowWhatsNew(false)} />;
  return null;
}
