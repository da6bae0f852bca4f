// The shared frame of the modal dialogs: a dimmed backdrop over the whole window at the dialog
// layer, and a centred panel with a title row and a close button, in one of two looks.
import type { KeyboardEvent, ReactNode, RefObject } from 'react';
import { CloseIcon } from '../icons';

const LOOKS = {
  // The small dialogs: the title row inside the panel's padding.
  plain: {
    panel: 'w-full rounded-lg border border-border bg-bg-1 p-4',
    width: 'max-w-[400px]',
    titleRow: 'flex items-center justify-between gap-2',
    title: 'text-[16px] font-medium text-text-0',
    close: 'rounded-sm p-0.5 text-text-3 hover:bg-bg-2 hover:text-text-1',
  },
  // The larger views (settings, shortcuts, about): the title on a band of its own above a line,
  // the content reaching the panel's edges.
  banded: {
    panel: 'rounded-lg border border-border bg-bg-0 shadow-2xl',
    width: '',
    titleRow: 'flex items-center justify-between border-b border-border px-5',
    title: 'font-display text-[16px] font-bold text-text-0',
    close: 'text-text-3 hover:text-text-0',
  },
} as const;

interface ModalFrameProps {
  titleId: string;
  title: string;
  /** Called by the close button and by a click on the backdrop itself. */
  onDismiss: () => void;
  panelRef?: RefObject<HTMLDivElement | null>;
  /** The close button, for a dialog that starts with the focus on it. */
  closeRef?: RefObject<HTMLButtonElement | null>;
  look?: keyof typeof LOOKS;
  /** The panel's size (and layout) classes; for the plain look a 400 px width limit unless given. */
  widthClass?: string;
  /** The banded look's title band height: its vertical padding. */
  titleBandClass?: string;
  /** Keys pressed anywhere inside the panel. */
  onKeyDown?: (event: KeyboardEvent<HTMLDivElement>) => void;
  children: ReactNode;
}

export function ModalFrame({
  titleId,
  title,
  onDismiss,
  panelRef,
  closeRef,
  look = 'plain',
  widthClass,
  titleBandClass = 'py-3',
  onKeyDown,
  children,
}: ModalFrameProps) {
  const classes = LOOKS[look];
  const titleRow = look === 'banded' ? `${classes.titleRow} ${titleBandClass}` : classes.titleRow;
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
        className={`${widthClass ?? classes.width} ${classes.panel}`}
      >
        <div className={titleRow}>
          <h2 id={titleId} className={classes.title}>
            {title}
          </h2>
          <button ref={closeRef} type="button" aria-label="Close" onClick={onDismiss} className={classes.close}>
            <CloseIcon />
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}

export const secondaryButtonClass = 'rounded-md border border-border px-3 py-1.5 text-[13px] text-text-1 hover:bg-bg-2';

export const primaryButtonClass =
  'rounded-md bg-accent px-3 py-1.5 text-[13px] font-medium text-bg-0 hover:bg-accent-hover disabled:opacity-40 disabled:hover:bg-accent';
