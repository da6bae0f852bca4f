// The change list's right-click menu on one file or the selected files: commit them, or copy
// their paths.
import { useAgentStore } from '../../stores/agentStore';
import type { MenuItem } from '../../ui/menus';

async function copyPaths(paths: string[]): Promise<void> {
  try {
    await navigator.clipboard.writeText(paths.join('\n'));
  } catch {
    useAgentStore.getState().setStatusMessage('Copy failed');
  }
}

export function changedFileMenu(paths: string[], onCommitFiles: (paths: string[]) => void): MenuItem[] {
  return [
    {
      id: 'commit',
      label: paths.length > 1 ? `Commit ${paths.length} files...` : 'Commit file...',
      type: 'item',
      action: () => onCommitFiles(paths),
    },
    { id: 'sep-copy', label: '', type: 'separator' },
    {
      id: 'copy',
      label: paths.length > 1 ? 'Copy file paths' : 'Copy file path',
      type: 'item',
      action: () => void copyPaths(paths),
    },
  ];
}
