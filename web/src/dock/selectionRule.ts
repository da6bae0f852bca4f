// What the dock does when the selected agent changes: an agent's diff viewers are put away when
// the selection leaves it and come back when it returns, and the panels that need a workspace
// are hidden while the selected agent has none.
import type { DockviewApi } from 'dockview';
import {
  hideWorkspacePanels,
  showWorkspacePanels,
  takeAgentDiffViewers,
  type DockSizes,
  type NextFrame,
} from './dockOperations';
import type { OpenDiffViewerRequest } from '../types/diffViewer';
import { windowEvents } from '../lib/windowEvents';

export interface SelectionMemory {
  previousId: string | null;
  previousHasWorkspace: boolean;
  /** Agent id to the files of its diff viewers closed when the selection moved away. */
  stashedDiffViewers: Map<string, string[]>;
}

export function initialSelectionMemory(): SelectionMemory {
  return { previousId: null, previousHasWorkspace: false, stashedDiffViewers: new Map() };
}

export function requestDiffViewer(request: OpenDiffViewerRequest): void {
  windowEvents.openDiffViewer.send(request);
}

function reopenStashed(memory: SelectionMemory, agentId: string): void {
  const paths = memory.stashedDiffViewers.get(agentId);
  if (!paths) return;
  memory.stashedDiffViewers.delete(agentId);
  for (const filePath of paths) requestDiffViewer({ agentId, filePath });
}

/** Applies one selection change; also run once after mount, when nothing was selected before. */
export function applySelection(
  api: DockviewApi,
  memory: SelectionMemory,
  sizes: DockSizes,
  selectedId: string | null,
  hasWorkspace: boolean,
  nextFrame: NextFrame,
): void {
  const previousId = memory.previousId;
  if (previousId !== null && previousId !== selectedId) {
    const paths = takeAgentDiffViewers(api, previousId);
    if (paths.length > 0) memory.stashedDiffViewers.set(previousId, paths);
  }
  // With no earlier selection the rule below is applied whatever the flag is.
  const previousHasWorkspace = previousId !== null ? memory.previousHasWorkspace : !hasWorkspace;
  memory.previousId = selectedId;
  memory.previousHasWorkspace = hasWorkspace;

  if (previousHasWorkspace === hasWorkspace) {
    if (hasWorkspace && selectedId !== null) reopenStashed(memory, selectedId);
    return;
  }
  if (!hasWorkspace) {
    hideWorkspacePanels(api, sizes);
    return;
  }
  showWorkspacePanels(api, sizes, nextFrame);
  if (selectedId !== null) reopenStashed(memory, selectedId);
}
