// A stand-alone modal that shows one error message. Its caller renders it while there is an error
// and removes it in onClose; it keeps no state of its own.
import { useEffect, useRef } from 'react';
import { ModalFrame, primaryButtonClass } from './ModalFrame';
import { useModalKeys } from './useModalKeys';

interface ErrorDialogProps {
  title?: string;
  message: string;
  onClose: () => void;
}

export function ErrorDialog({ title = 'Error', message, onClose }: ErrorDialogProps) {
  const okRef = useRef<HTMLButtonElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  useModalKeys(onClose, panelRef);

  useEffect(() => {
    okRef.current?.focus();
  }, []);

  return (
    <ModalFrame titleId="error-dialog-title" title={title} onDismiss={onClose} panelRef={panelRef}>
      {/* One paragraph: line breaks in the message fold into spaces. */}
      <p className="mt-2 text-[13px] text-text-1">{message}</p>
      <div className="mt-4 flex justify-end">
        <button ref={okRef} type="button" className={primaryButtonClass} onClick={onClose}>
          OK
        </button>
      </div>
    </ModalFrame>
  );
}
