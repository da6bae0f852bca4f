// The right-click menu of an agent's row: a new title from its task, when it has one, and kill.
import { backendApi } from '../../bridge/backendApi';
import { ignoreFailure } from '../../lib/failures';
import { removeAgentWithConfirm } from '../../stores/agentActions';
import type { MenuItem } from '../../ui/menus';

export function agentRowMenu(id: string, task: string | undefined): MenuItem[] {
  const items: MenuItem[] = [];
  if (task !== undefined) {
    items.push({
      id: 'regenerate-title',
      label: 'Regenerate title',
      type: 'item',
      // The new title arrives later as a TitleInferred event.
      action: () => ignoreFailure(backendApi.inferTitle(id, task)),
    });
  }
  items.push({
    id: 'kill-agent',
    label: 'Kill agent',
    type: 'item',
    destructive: true,
    action: () => void removeAgentWithConfirm(id),
  });
  return items;
}
