// Where the keyboard goes when an agent is selected. A newly opened conversation terminal takes
// the focus, except while the user walks the sidebar's list with the arrow keys: the focus then
// stays in the list so the next arrow key goes on walking. A new agent's terminal takes it even
// when the list held the focus before. A click on a row, or Enter on it, asks
// for the conversation explicitly. A terminal that shows a moment later (a new agent's, once its
// program started) never takes the keyboard from where the user moved it meanwhile.
import { takeKeyboardAtRequest } from '../../lib/keyboardAtRequest';
import { terminalOf } from '../../ui/terminalRegistry';

/** Marks an element (the sidebar's list) inside which a selection leaves the focus where it is. */
export const KEEPS_FOCUS_ATTRIBUTE = 'data-selection-keeps-focus';

let requested: string | null = null;
// The agent the sidebar's list selected with an arrow key last.
let walkedTo: string | null = null;

/** The sidebar's list selects the agent with an arrow key: its conversation leaves the focus in the list. */
export function walkListTo(agentId: string): void {
  walkedTo = agentId;
}

/** Moves the keyboard focus into the agent's conversation: at once when it is open, else when it opens. */
export function focusConversation(agentId: string): void {
  const terminal = terminalOf(agentId);
  requested = terminal ? null : agentId;
  terminal?.focus();
}

/**
 * Asked once by a conversation terminal as it opens: null when it leaves the keyboard where it is,
 * else where the keyboard was when the conversation was asked for. The terminal takes it once it
 * shows, unless somebody moved it from there meanwhile (`keyboardLeftAt`).
 */
export function conversationTakesFocus(agentId: string): { from: Element | null } | null {
  const asked = requested === agentId;
  const walked = walkedTo === agentId;
  requested = null;
  walkedTo = null;
  const spawnedFrom = takeKeyboardAtRequest(agentId);
  const active = typeof document === 'undefined' ? null : document.activeElement;
  if (!asked && walked && active instanceof Element && active.closest(`[${KEEPS_FOCUS_ATTRIBUTE}]`)) return null;
  return { from: asked || spawnedFrom === undefined ? active : spawnedFrom };
}
