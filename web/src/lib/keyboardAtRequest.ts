// Where the keyboard was when the user asked for something that shows a moment later and then
// takes the keyboard (a new agent's conversation, once the agent has started): it takes it only
// if nobody moved it meanwhile. One request is remembered, the last.

let request: { key: string; place: Element | null } | null = null;

/** Where the keyboard is now (null without a page). */
export function keyboardPlace(): Element | null {
  return typeof document === 'undefined' ? null : document.activeElement;
}

/** `key` was asked for while the keyboard was at `place`. */
export function noteKeyboardAtRequest(key: string, place: Element | null): void {
  request = { key, place };
}

/** Where the keyboard was when `key` was asked for (undefined if it was not), forgotten once taken. */
export function takeKeyboardAtRequest(key: string): Element | null | undefined {
  if (request?.key !== key) return undefined;
  const { place } = request;
  request = null;
  return place;
}
