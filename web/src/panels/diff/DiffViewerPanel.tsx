// One file's diff (dock component "diff-viewer"), described by its panel's parameters.
import { PanelPlaceholder } from '../PanelPlaceholder';

export interface DiffViewerPanelProps {
  panelAgentId: string;
  filePath: string;
  branchDiff?: { workspacePath: string; targetBranch: string };
  commitDiff?: { workspacePath: string; commitHash: string };
}

export function DiffViewerPanel({ filePath }: DiffViewerPanelProps) {
  return <PanelPlaceholder title="No diff available" hint={filePath} />;
}
