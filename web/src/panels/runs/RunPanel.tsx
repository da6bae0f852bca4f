// The selected agent's project runs (dock component "run").
import { PanelPlaceholder } from '../PanelPlaceholder';

export function RunPanel() {
  return <PanelPlaceholder title="No runs" />;
}
