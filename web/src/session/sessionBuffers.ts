// What the session keeps of each agent's conversation terminal: the open terminal's whole screen
// and scrollback, else the screen saved when it closed, else the raw output chunks.
import { entryOf } from '../lib/copyOnWrite';
import { useAgentStore } from '../stores/agentStore';
import '../panels/conversation/terminalRegistry';

export function getSessionBuffers(): Record<string, string[]> {
  const { agents, terminalSnapshots, conversationBuffers } = useAgentStore.getState();
  const serializers = window.__xterm_serialize_addons ?? {};
  const buffers: Record<string, string[]> = {};
  for (const agent of agents) {
    const serializer = entryOf(serializers, agent.id);
    if (serializer) {
      try {
        buffers[agent.id] = [serializer.serialize()];
        continue;
      } catch {
        // A terminal that cannot serialize falls back to what the store holds.
      }
    }
    const snapshot = entryOf(terminalSnapshots, agent.id);
    if (snapshot) {
      buffers[agent.id] = [snapshot];
      continue;
    }
    const output = entryOf(conversationBuffers, agent.id);
    if (output) buffers[agent.id] = [...output.chunks];
  }
  return buffers;
}
