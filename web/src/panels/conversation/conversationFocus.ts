// Where the keyboard goes when an agent is selected. A newly opened conversation terminal takes
// the focus, except while the user walks the sidebar's list with the arrow keys: the focus then
// stays in the list so the next arrow key goes on walking. A new agent's terminal takes it even
// when the list held the focus before. A click on a row, or Enter on it, asks
// for the conversation explicitly.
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

/** Asked once by a conversation terminal as it opens: does it take the keyboard focus? */
export function conversationTakesFocus(agentId: string): boolean {
  const asked = requested === agentId;
  const walked = walkedTo === agentId;
  requested = null;
  walkedTo = null;
  if (asked || !walked) return true;
  const active = typeof document === 'undefined' ? null : document.activeElement;
  return !(active instanceof Element && active.closest(`[${KEEPS_FOCUS_ATTRIBUTE}]`));
}
