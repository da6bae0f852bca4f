// The frame both start-up notices share: the modal frame with a "Got it" footer. The backdrop, the
// close button, "Got it" and Escape dismiss it; Tab stays inside.
import { useEffect, useRef, type KeyboardEvent, type ReactNode } from 'react';
import { ModalFrame, primaryButtonClass } from '../ui/dialogs/ModalFrame';
import { useModalKeys } from '../ui/dialogs/useModalKeys';

interface NoticeDialogProps {
  titleId: string;
  title: string;
  onDismiss: () => void;
  onKeyDown?: (event: KeyboardEvent<HTMLDivElement>) => void;
  children: ReactNode;
}

export function NoticeDialog({ titleId, title, onDismiss, onKeyDown, children }: NoticeDialogProps) {
  const panelRef = useRef<HTMLDivElement>(null);
  const okRef = useRef<HTMLButtonElement>(null);
  useModalKeys(onDismiss, panelRef);

  useEffect(() => {
    okRef.current?.focus();
  }, []);

  return (
    <ModalFrame
      titleId={titleId}
      title={title}
      onDismiss={onDismiss}
      panelRef={panelRef}
      widthClass="max-w-[460px]"
      onKeyDown={onKeyDown}
    >
      {children}
      <div className="mt-4 flex justify-end">
        <button ref={okRef} type="button" className={primaryButtonClass} onClick={onDismiss}>
          Got it
        </button>
      </div>
    </ModalFrame>
  );
}
