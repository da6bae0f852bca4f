// Typed access to the transport for the command client and the event subscribers, and the text
// a failure shows.
import { invokeRaw, listenRaw, type Unlisten } from './transport';

export type { Unlisten };

/** Calls one command; resolves with its JSON answer, rejects with the core's failure text. */
export function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return invokeRaw(command, args) as Promise<T>;
}

/** Subscribes to one event; resolves to the unsubscribe function once the subscription holds. */
export function listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  return listenRaw(event, handler as (payload: unknown) => void);
}

/**
 * The text to show for a failed call. The core rejects with plain texts, which are shown as
 * they are; an Error's message is shown too; anything else gives the caller's fallback.
 */
export function failureText(reason: unknown, fallback: string): string {
  if (typeof reason === 'string' && reason.length > 0) return reason;
  if (reason instanceof Error && reason.message.length > 0) return reason.message;
  return fallback;
}

/**
 * The text to show for a failed action: its fixed text with the core's own reason after it, as
 * in "Failed to spawn agent: Agent binary not found: claude". An Error's message is shown alone;
 * a failure without any text gives the fixed text.
 */
export function failureWithReason(reason: unknown, fixedText: string): string {
  if (reason instanceof Error) return reason.message.length > 0 ? reason.message : fixedText;
  if (typeof reason === 'string' && reason.length > 0) return `${fixedText}: ${reason}`;
  return fixedText;
}
