// Shows the dialog queue's current request. Mounted once by the application root.
import { useEffect, useRef, useState } from 'react';
import { resolveDialog, useDialogStore, type DialogRequest } from '../../stores/dialogStore';
import { ModalFrame, primaryButtonClass, secondaryButtonClass } from './ModalFrame';
import { useModalKeys } from './useModalKeys';

export function DialogHost() {
  const current = useDialogStore((state) => state.current);
  if (current === null) return null;
  // Keyed by the request, so every new prompt starts from its own default text.
  return <QuestionDialog key={current.id} request={current} />;
}

function QuestionDialog({ request }: { request: DialogRequest }) {
  const isPrompt = request.type === 'prompt';
  const [text, setText] = useState(request.defaultValue);
  const panelRef = useRef<HTMLDivElement>(null);
  const okRef = useRef<HTMLButtonElement>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const blank = text.trim() === '';

  useModalKeys(() => resolveDialog(null), panelRef);

  useEffect(() => {
    if (isPrompt) inputRef.current?.focus();
    else (request.focused === 'cancel' ? cancelRef : okRef).current?.focus();
  }, [isPrompt, request.focused]);

  const accept = () => {
    if (!isPrompt) resolveDialog(true);
    else if (!blank) resolveDialog(text);
  };

  return (
    <ModalFrame
      titleId="confirm-dialog-title"
      title={request.title}
      onDismiss={() => resolveDialog(null)}
      panelRef={panelRef}
    >
      <p className="mt-2 whitespace-pre-line text-[13px] text-text-1">{request.message}</p>
      {isPrompt && (
        <input
          ref={inputRef}
          type="text"
          value={text}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key !== 'Enter') return;
            event.preventDefault();
            accept();
          }}
          className="mt-3 w-full rounded-md border border-border bg-bg-0 px-2 py-1.5 text-[13px] text-text-0 outline-none focus:border-accent"
        />
      )}
      <div className="mt-4 flex justify-end gap-2">
        <button
          ref={cancelRef}
          type="button"
          className={secondaryButtonClass}
          onClick={() => resolveDialog(isPrompt ? null : false)}
        >
          {request.cancelLabel}
        </button>
        <button ref={okRef} type="button" className={primaryButtonClass} disabled={isPrompt && blank} onClick={accept}>
          {request.okLabel}
        </button>
      </div>
    </ModalFrame>
  );
}
