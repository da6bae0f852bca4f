// What the user types into a conversation terminal: keystrokes go to the agent's program, a
// submitted line becomes the agent's task (and names the agent), and the keys the terminal must
// not handle itself are taken out.
import { backendApi } from '../../bridge/backendApi';
import { ignoreFailure } from '../../lib/failures';
import { entryOf } from '../../lib/copyOnWrite';
import { trackTypedInput } from '../../lib/typedInput';
import { useAgentStore } from '../../stores/agentStore';

/** Sends typed data to the agent; `notResponding` runs when a write fails. */
export function sendTypedInput(agentId: string, data: string, notResponding: () => void): void {
  backendApi.writePty(agentId, data).catch(notResponding);
  const line = trackTypedInput(agentId, data);
  if (line === null) return;
  const store = useAgentStore.getState();
  store.setAgentTask(agentId, line);
  // The first submitted task names the agent; later ones retry until a title exists.
  if (line !== '' && entryOf(useAgentStore.getState().agentTitles, agentId) === undefined) {
    ignoreFailure(backendApi.inferTitle(agentId, line));
  }
}

/** True for a key the terminal leaves alone: Shift+Enter (sent here as a line feed) and Ctrl+V. */
export function interceptConversationKey(agentId: string, event: KeyboardEvent): boolean {
  if (event.key === 'Enter' && event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey) {
    // A line feed lets the agent take a multi-line message; Enter alone submits.
    if (event.type === 'keydown') ignoreFailure(backendApi.writePty(agentId, '\n'));
    return true;
  }
  // Ctrl+V is left to the browser, whose paste event brings images as well as text.
  const isPaste = (event.key === 'v' || event.key === 'V') && event.ctrlKey;
  return isPaste && !event.shiftKey && !event.altKey && !event.metaKey;
}
