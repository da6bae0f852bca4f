// Blocks the source-control dialogs share: the error box, the message box that an agent program
// fills (the commit and merge dialogs) and the footer with Cancel, the dialog's action and its key
// hint.
import { useEffect, type KeyboardEvent, type RefObject } from 'react';
import type { GeneratedText } from './useGeneratedText';
import { primaryButtonClass, secondaryButtonClass } from '../../ui/dialogs/ModalFrame';
import { GeneratingIndicator } from '../../ui/toasts/GeneratingIndicator';
import { Spinner } from '../../ui/toasts/Spinner';
import { modKeyLabel } from '../../ui/menus/platform';

/** Ctrl+Enter, or Cmd (Meta)+Enter: a dialog's action from anywhere inside it. */
function isCommitKey(event: KeyboardEvent): boolean {
  return event.key === 'Enter' && (event.ctrlKey || event.metaKey);
}

/** A dialog's key handler that runs the action on Ctrl/Cmd+Enter (and keeps the key from others). */
export function onCommitKey(action: () => void) {
  return (event: KeyboardEvent) => {
    if (!isCommitKey(event)) return;
    event.preventDefault();
    action();
  };
}

interface GeneratedMessageBoxProps {
  generation: GeneratedText;
  agentType?: string | null;
  ariaLabel: string;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
}

/** The generating indicator until the text is there (or the user takes over), then the box. */
export function GeneratedMessageBox({
  generation,
  agentType,
  ariaLabel,
  placeholder,
  value,
  onChange,
}: GeneratedMessageBoxProps) {
  return (
    <div className="mt-3">
      {generation.generating ? (
        <GeneratingIndicator agentType={agentType} onSkip={generation.takeOver} />
      ) : (
        <>
          <textarea
            autoFocus
            aria-label={ariaLabel}
            value={value}
            placeholder={placeholder}
            onChange={(event) => {
              generation.takeOver();
              onChange(event.target.value);
            }}
            className="block h-[120px] w-full resize-none rounded-md border border-border bg-bg-0 p-2 font-mono text-[13px] text-text-0 placeholder:text-text-3 focus:border-accent focus:outline-none"
          />
          {generation.failed && <p className="mt-1 text-[12px] text-text-3">Generation failed, write your own</p>}
        </>
      )}
    </div>
  );
}

interface DialogFooterProps {
  onCancel: () => void;
  /** The action button's text. */
  label: string;
  /** The action runs: a spinner stands before the label. */
  busy: boolean;
  disabled: boolean;
  tooltip?: string;
  onAction: () => void;
  /** What Ctrl/Cmd+Enter does, as the hint under the buttons says: "commit", "merge"... */
  keyAction: string;
}

export function DialogFooter({ onCancel, label, busy, disabled, tooltip, onAction, keyAction }: DialogFooterProps) {
  return (
    <>
      <div className="mt-4 flex justify-end gap-2">
        <button type="button" className={secondaryButtonClass} onClick={onCancel}>
          Cancel
        </button>
        <span title={tooltip}>
          <button
            type="button"
            className={`${primaryButtonClass} flex items-center gap-1.5`}
            disabled={disabled}
            onClick={onAction}
          >
            {busy && <Spinner size={14} />}
            {label}
          </button>
        </span>
      </div>
      <p className="mt-2 text-right text-[11px] text-text-3">
        {modKeyLabel}+Enter to {keyAction}
      </p>
    </>
  );
}

/** A failure in a dialog, as git or the forge worded it (line breaks kept); spacing from margin. */
export function ErrorBox({ text, margin = 'mt-2' }: { text: string | null; margin?: string }) {
  if (!text) return null;
  return (
    <p
      role="alert"
      className={`${margin} whitespace-pre-wrap break-words rounded-md bg-status-error-dim px-2 py-1.5 text-[12px] text-status-error`}
    >
      {text}
    </p>
  );
}

/**
 * While `when` holds, a dialog whose content has no field of its own to take the keyboard (a list
 * of conflicts) takes it on its first control, the close button, when the focus is outside it:
 * left behind the dialog, or dropped with the part that went away. Enter then only closes.
 */
export function useFocusInside(panelRef: RefObject<HTMLElement | null>, when = true): void {
  useEffect(() => {
    const panel = panelRef.current;
    if (!when || !panel || panel.contains(document.activeElement)) return;
    panel.querySelector<HTMLElement>('button:not([disabled])')?.focus();
  }, [panelRef, when]);
}
