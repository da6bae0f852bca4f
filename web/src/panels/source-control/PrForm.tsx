// The form both pull-request dialogs share: the error box, the title and description fields (hidden
// while the text is being generated), the buttons and the key hint.
import { primaryButtonClass, secondaryButtonClass } from '../../ui/dialogs/ModalFrame';
import { Spinner } from '../../ui/toasts/Spinner';
import { modKeyLabel } from '../../ui/menus/platform';

interface PrFormProps {
  error: string | null;
  generating: boolean;
  failed?: boolean;
  title: string;
  description: string;
  onTitle: (value: string) => void;
  onDescription: (value: string) => void;
  creating: boolean;
  createDisabled: boolean;
  createTooltip?: string;
  onCancel: () => void;
  onCreate: () => void;
}

const fieldClass =
  'w-full rounded-md border border-border bg-bg-0 px-2 py-1.5 text-[13px] text-text-0 placeholder:text-text-3 focus:border-accent focus:outline-none';

export function PrForm({
  error,
  generating,
  failed = false,
  title,
  description,
  onTitle,
  onDescription,
  creating,
  createDisabled,
  createTooltip,
  onCancel,
  onCreate,
}: PrFormProps) {
  return (
    <>
      {error && (
        <p role="alert" className="mt-2 whitespace-pre-wrap break-words rounded-md bg-status-error-dim px-2 py-1.5 text-[12px] text-status-error">
          {error}
        </p>
      )}
      {!generating && (
        <div className="mt-3 flex flex-col gap-2">
          <label className="flex flex-col gap-1 text-[12px] text-text-2">
            Title
            <input
              autoFocus
              type="text"
              value={title}
              placeholder="PR title..."
              onChange={(event) => onTitle(event.target.value)}
              className={fieldClass}
            />
          </label>
          <label className="flex flex-col gap-1 text-[12px] text-text-2">
            Description
            <textarea
              value={description}
              placeholder="PR description..."
              onChange={(event) => onDescription(event.target.value)}
              className={`${fieldClass} h-[140px] resize-none`}
            />
          </label>
          {failed && <p className="text-[12px] text-text-3">Generation failed, write your own</p>}
        </div>
      )}
      <div className="mt-4 flex justify-end gap-2">
        <button type="button" className={secondaryButtonClass} onClick={onCancel}>
          Cancel
        </button>
        <span title={createTooltip}>
          <button
            type="button"
            className={`${primaryButtonClass} flex items-center gap-1.5`}
            disabled={createDisabled}
            onClick={onCreate}
          >
            {creating && <Spinner size={14} />}
            {creating ? 'Creating...' : 'Create PR'}
          </button>
        </span>
      </div>
      <p className="mt-2 text-right text-[11px] text-text-3">{modKeyLabel}+Enter to create</p>
    </>
  );
}
