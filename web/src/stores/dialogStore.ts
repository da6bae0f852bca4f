// One queue of modal questions for the whole page. Callers await showConfirm or showPrompt; the
// single DialogHost shows the oldest unanswered request and answers it through resolveDialog.
// A request leaves only by being answered: there is no time-out and no withdrawal.
import { create } from './state';

export type DialogAnswer = boolean | string | null;

export interface DialogRequest {
  /** Distinguishes requests with equal texts, so the host resets its field for each new one. */
  id: number;
  type: 'confirm' | 'prompt';
  title: string;
  message: string;
  okLabel: string;
  cancelLabel: string;
  defaultValue: string;
  /** The button that has the focus as the question appears, so Enter picks it. */
  focused: 'ok' | 'cancel';
  resolve: (answer: DialogAnswer) => void;
}

interface DialogState {
  current: DialogRequest | null;
  /** Waiting requests, oldest first; empty whenever `current` is null. */
  queue: DialogRequest[];
}

export const useDialogStore = create<DialogState>(() => ({ current: null, queue: [] }));

export interface ConfirmOptions {
  title: string;
  message: string;
  okLabel?: string;
  cancelLabel?: string;
  /** Where the focus starts: 'cancel' when OK does something that cannot be taken back. */
  focused?: 'ok' | 'cancel';
}

export interface PromptOptions extends ConfirmOptions {
  defaultValue?: string;
}

let nextRequestId = 1;

function enqueue(request: Omit<DialogRequest, 'id'>): void {
  const withId: DialogRequest = { ...request, id: nextRequestId++ };
  const { current, queue } = useDialogStore.getState();
  if (current === null) useDialogStore.setState({ current: withId });
  else useDialogStore.setState({ queue: [...queue, withId] });
}

/** Settles with true (OK), false (Cancel) or null (dismissed). */
export function showConfirm(options: ConfirmOptions): Promise<boolean | null> {
  return new Promise((resolve) => {
    enqueue({
      type: 'confirm',
      title: options.title,
      message: options.message,
      okLabel: options.okLabel ?? 'OK',
      cancelLabel: options.cancelLabel ?? 'Cancel',
      defaultValue: '',
      focused: options.focused ?? 'ok',
      resolve: (answer) => resolve(typeof answer === 'boolean' ? answer : null),
    });
  });
}

/** Settles with the text as typed (not trimmed), or null when cancelled or dismissed. */
export function showPrompt(options: PromptOptions): Promise<string | null> {
  return new Promise((resolve) => {
    enqueue({
      type: 'prompt',
      title: options.title,
      message: options.message,
      okLabel: options.okLabel ?? 'OK',
      cancelLabel: options.cancelLabel ?? 'Cancel',
      defaultValue: options.defaultValue ?? '',
      focused: 'ok',
      resolve: (answer) => resolve(typeof answer === 'string' ? answer : null),
    });
  });
}

/** Answers the request on screen and shows the next one; ignored when nothing is shown. */
export function resolveDialog(answer: DialogAnswer): void {
  const { current, queue } = useDialogStore.getState();
  if (current === null) return;
  const [next = null, ...rest] = queue;
  // The next request is current before the caller's await resumes.
  useDialogStore.setState({ current: next, queue: rest });
  current.resolve(answer);
}
