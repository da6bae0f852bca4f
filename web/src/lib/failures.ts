// The one way the page drops a failure on purpose (autosave, terminal writes and resizes,
// clean-ups, title inference, storage the browser refuses). Every dropped failure goes through
// these helpers, never a bare `catch {}` or `.catch(() => undefined)`, so each one stays visible.

/** Marks a call whose failure is dropped and whose outcome nobody waits for. */
export function ignoreFailure(call: Promise<unknown>): void {
  void droppingFailure(call);
}

/**
 * The same for a call that is waited for: resolves with its value, or with `fallback` (undefined
 * when none is given) once it failed.
 */
export function droppingFailure<T>(call: Promise<T>): Promise<T | undefined>;
export function droppingFailure<T, F>(call: Promise<T>, fallback: F): Promise<T | F>;
export function droppingFailure<T, F>(call: Promise<T>, fallback?: F): Promise<T | F | undefined> {
  return call.catch(() => fallback);
}

/** The same for synchronous work: its value, or `fallback` (undefined when none is given) once it threw. */
export function droppingThrow<T>(work: () => T): T | undefined;
export function droppingThrow<T, F>(work: () => T, fallback: F): T | F;
export function droppingThrow<T, F>(work: () => T, fallback?: F): T | F | undefined {
  try {
    return work();
  } catch {
    return fallback;
  }
}
