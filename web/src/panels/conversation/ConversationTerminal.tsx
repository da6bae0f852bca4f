// The selected agent's conversation terminal (inside the dock's "chat" panel).
import { PanelPlaceholder } from '../PanelPlaceholder';

export function ConversationTerminal() {
  return <PanelPlaceholder title="No agent selected" hint="The selected agent's conversation appears here" />;
}
