// The selected agent's conversation terminal (inside the dock's "chat" panel).
import { useAgentStore } from '../../stores/agentStore';
import { PanelPlaceholder } from '../PanelPlaceholder';

export function ConversationTerminal() {
  const selected = useAgentStore((state) => state.selectedAgentId !== null);
  return selected ? (
    <PanelPlaceholder title="No conversation yet" />
  ) : (
    <PanelPlaceholder title="No agent selected" hint="The selected agent's conversation appears here" />
  );
}
