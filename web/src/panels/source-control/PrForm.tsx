// What both pull-request dialogs share: the form (the error box, the title and description fields,
// hidden while the text is being generated, the footer) and the creation run with its outcome.
import { useState } from 'react';
import { failureText } from '../../bridge/invoke';
import { windowEvents } from '../../lib/windowEvents';
import { useAgentStore } from '../../stores/agentStore';
import type { PrResult } from '../../types/git';
import { DialogFooter, ErrorBox } from './DialogForm';
import type { GeneratedText } from './useGeneratedText';

/** The status-bar text of a created pull request. */
export function prCreatedText(url: string | null | undefined): string {
  return typeof url === 'string' && url !== '' ? `PR created: ${url}` : 'Pull request created';
}

export interface PrCreation {
  creating: boolean;
  error: string | null;
  /**
   * Runs one creation: on success the status bar names the pull request, the panels refresh and
   * onCreated is called; a refusal or failure becomes the error, shown in the form.
   */
  run: (create: () => Promise<PrResult | null | undefined>, onCreated: () => void) => Promise<void>;
}

export function usePrCreation(): PrCreation {
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run: PrCreation['run'] = async (create, onCreated) => {
    setCreating(true);
    setError(null);
    try {
      const result = await create();
      if (result?.success) {
        useAgentStore.getState().setStatusMessage(prCreatedText(result.url));
        windowEvents.diffRefresh.send();
        onCreated();
      } else {
        setError(result?.error ? result.error : 'PR creation failed');
      }
    } catch (reason) {
      setError(failureText(reason, 'PR creation failed'));
    } finally {
      setCreating(false);
    }
  };
  return { creating, error, run };
}

interface PrFormProps {
  creation: PrCreation;
  /** Typing in a field takes over from the generation. */
  generation: GeneratedText;
  /** Says "Generation failed, write your own" after a failed generation. */
  noteFailure?: boolean;
  title: string;
  description: string;
  onTitle: (value: string) => void;
  onDescription: (value: string) => void;
  createDisabled: boolean;
  createTooltip?: string;
  onCancel: () => void;
  onCreate: () => void;
}

const fieldClass =
  'w-full rounded-md border border-border bg-bg-0 px-2 py-1.5 text-[13px] text-text-0 placeholder:text-text-3 focus:border-accent focus:outline-none';

export function PrForm({
  creation,
  generation,
  noteFailure = false,
  title,
  description,
  onTitle,
  onDescription,
  createDisabled,
  createTooltip,
  onCancel,
  onCreate,
}: PrFormProps) {
  return (
    <>
      <ErrorBox text={creation.error} />
      {!generation.generating && (
        <div className="mt-3 flex flex-col gap-2">
          <label className="flex flex-col gap-1 text-[12px] text-text-2">
            Title
            <input
              autoFocus
              type="text"
              value={title}
              placeholder="PR title..."
              onChange={(event) => {
                generation.takeOver();
                onTitle(event.target.value);
              }}
              className={fieldClass}
            />
          </label>
          <label className="flex flex-col gap-1 text-[12px] text-text-2">
            Description
            <textarea
              value={description}
              placeholder="PR description..."
              onChange={(event) => {
                generation.takeOver();
                onDescription(event.target.value);
              }}
              className={`${fieldClass} h-[140px] resize-none`}
            />
          </label>
          {noteFailure && generation.failed && (
            <p className="text-[12px] text-text-3">Generation failed, write your own</p>
          )}
        </div>
      )}
      <DialogFooter
        onCancel={onCancel}
        label={creation.creating ? 'Creating...' : 'Create PR'}
        busy={creation.creating}
        disabled={createDisabled}
        tooltip={createTooltip}
        onAction={onCreate}
        keyAction="create"
      />
    </>
  );
}
