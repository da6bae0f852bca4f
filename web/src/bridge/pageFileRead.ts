// Reading preferences.json and layouts.json. A file the core cannot use is set aside by the core
// (so that no later save replaces it) and that one read fails with a text saying so; the user is
// told through the notice handler, and the read is made again, which now answers the defaults.
import { failureText, invoke } from './invoke';

/** Part of the core's text when it has set an unusable file aside. */
export const SET_ASIDE_MARK = '; it was set aside as ';

let notify: ((text: string) => void) | null = null;
/** Notices that came before anyone could tell the user (a read at start, before the handler). */
let pending: string[] = [];

/** Who tells the user; the page sets it once at start and hears of earlier notices then. */
export function onPageFileSetAside(handler: ((text: string) => void) | null): void {
  notify = handler;
  if (!handler) return;
  const earlier = pending;
  pending = [];
  for (const text of earlier) handler(text);
}

function report(text: string): void {
  if (notify) notify(text);
  // At most one per file can wait: each file is set aside once.
  else if (pending.length < 2) pending.push(text);
}

export async function readPageFile<T>(command: 'get_preferences' | 'get_layouts'): Promise<T> {
  try {
    return await invoke<T>(command);
  } catch (reason) {
    const text = failureText(reason, '');
    if (!text.includes(SET_ASIDE_MARK)) throw reason;
    report(text);
    return invoke<T>(command);
  }
}
