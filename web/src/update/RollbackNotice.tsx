// Told once after the crash guard put the previous version back.
import type { RollbackInfo } from '../types/records';
import { WarningIcon } from '../ui/icons';
import { NoticeDialog } from './NoticeDialog';

export function rollbackText(info: RollbackInfo): string {
  return (
    `We noticed v${info.current_version} wasn't working right, so we restored your previous ` +
    `version (v${info.previous_version}).`
  );
}

export function RollbackNotice({ info, onDismiss }: { info: RollbackInfo; onDismiss: () => void }) {
  return (
    <NoticeDialog titleId="rollback-notice-title" title="Version Rolled Back" onDismiss={onDismiss}>
      <div className="mt-3 flex items-start gap-3">
        <WarningIcon className="mt-0.5 shrink-0 text-status-waiting" />
        <p className="text-[13px] text-text-1">{rollbackText(info)}</p>
      </div>
    </NoticeDialog>
  );
}
