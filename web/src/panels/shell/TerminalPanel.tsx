// The selected agent's shell terminals (dock component "terminal"). `active` says whether this
// panel is the shown tab of its group; the shell is to start only while it is.
import { PanelPlaceholder } from '../PanelPlaceholder';

export function TerminalPanel(_props: { active: boolean }) {
  return <PanelPlaceholder title="No terminal" />;
}
