// Source control for the selected agent (dock component "diff").
import { PanelPlaceholder } from '../PanelPlaceholder';

export function DiffPanel() {
  return <PanelPlaceholder title="No changes" />;
}
