// The shared look of the small modal dialogs: a dimmed backdrop over the whole window at the
// dialog layer, and a centred panel with a title row and a close button.
import type { KeyboardEvent, ReactNode, RefObject } from 'react';
import { CloseIcon } from '../icons';

interface ModalFrameProps {
  titleId: string;
  title: string;
  /** Called by the close button and by a click on the backdrop itself. */
  onDismiss: () => void;
  panelRef?: RefObject<HTMLDivElement | null>;
  /** The panel's width limit; 400 px unless given. */
  widthClass?: string;
  /** Keys pressed anywhere inside the panel. */
  onKeyDown?: (event: KeyboardEvent<HTMLDivElement>) => void;
  children: ReactNode;
}

export function ModalFrame({
  titleId,
  title,
  onDismiss,
  panelRef,
  widthClass = 'max-w-[400px]',
  onKeyDown,
  children,
}: ModalFrameProps) {
  return (
    <div
      className="fixed inset-0 z-[1000] flex items-center justify-center bg-black/50"
      onClick={(event) => {
        if (event.target === event.currentTarget) onDismiss();
      }}
    >
      <div
        ref={panelRef}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        onKeyDown={onKeyDown}
        className={`w-full ${widthClass} rounded-lg border border-border bg-bg-1 p-4`}
      >
        <div className="flex items-center justify-between gap-2">
          <h2 id={titleId} className="text-[16px] font-medium text-text-0">
            {title}
          </h2>
          <button
            type="button"
            aria-label="Close"
            onClick={onDismiss}
            className="rounded-sm p-0.5 text-text-3 hover:bg-bg-2 hover:text-text-1"
          >
            <CloseIcon />
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}

export const secondaryButtonClass =
  'rounded-md border border-border px-3 py-1.5 text-[13px] text-text-1 hover:bg-bg-2';

export const primaryButtonClass =
  'rounded-md bg-accent px-3 py-1.5 text-[13px] font-medium text-bg-0 hover:bg-accent-hover disabled:opacity-40 disabled:hover:bg-accent';
