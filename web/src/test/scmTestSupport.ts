// Helpers of the source-control page tests (and of any page test that holds a request in flight):
// answers the test releases when it wants, settling of pending promises, generated-text events,
// and a record of the page's window events.
import { act } from '@testing-library/react';
import { memoryTransport } from '../bridge/transport';
import type { AgentEventBody } from '../bridge/events';

export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: unknown) => void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

/** Lets every pending promise chain run (works with fake timers too). */
export async function settle(): Promise<void> {
  await act(async () => {
    for (let round = 0; round < 20; round += 1) await Promise.resolve();
  });
}

export function emitAgentEvent(agentId: string, event: AgentEventBody): void {
  act(() => memoryTransport.emit('agent-event', { agent_id: agentId, event }));
}

/** Records the named window events as they are sent; call stop() at the end. */
export function recordWindowEvents(...names: string[]): {
  seen: Array<{ name: string; detail: unknown }>;
  stop: () => void;
} {
  const seen: Array<{ name: string; detail: unknown }> = [];
  const handlers = names.map((name) => {
    const handler = (event: Event) => seen.push({ name, detail: (event as CustomEvent).detail });
    window.addEventListener(name, handler);
    return () => window.removeEventListener(name, handler);
  });
  return { seen, stop: () => handlers.forEach((remove) => remove()) };
}

/** The names of the commands the page called, in order. */
export function commandsCalled(): string[] {
  return memoryTransport.calls.map((call) => call.command);
}
