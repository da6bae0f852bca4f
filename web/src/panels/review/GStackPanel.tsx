// The review-pipeline panel (dock component "gstack").
import { PanelPlaceholder } from '../PanelPlaceholder';

export function GStackPanel() {
  return <PanelPlaceholder title="No review records" />;
}
