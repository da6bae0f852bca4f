// The one menu model of the page, built from the action registry. The menu bar shows it, the
// shortcut listener binds its shortcut texts while their items are enabled, and the shortcuts
// dialog lists them, so a shortcut always does exactly what its menu item does. Children and
// enabled tests are functions, so every menu reflects the agent store at the moment it is opened
// or a key is pressed.
import { ignoreFailure } from '../lib/failures';
import { modKeyLabel } from '../ui/menus/platform';
import type { MenuItem } from '../ui/menus/types';
import { useAgentStore } from '../stores/agentStore';
import { hasAgents, type ActionId, type ActionRegistry } from './actionRegistry';

/** The registry's action as a menu item. */
function item(actions: ActionRegistry, id: ActionId): MenuItem {
  const action = actions.get(id);
  return {
    id,
    label: action.label,
    type: 'item',
    shortcut: action.shortcut,
    enabled: action.enabled,
    action: () => void action.perform(),
  };
}

// ---- The model ----

const separator = (id: string): MenuItem => ({ id, label: '', type: 'separator' });
const never = () => false;

/**
 * A path shortened to its last `keep` parts behind "…/", whatever its separator; paths of at most
 * two parts are returned whole.
 */
export function shortenPath(path: string, keep = 2): string {
  const separatorChar = path.includes('\\') ? '\\' : '/';
  const parts = path.split(separatorChar).filter((part) => part !== '');
  if (parts.length <= 2) return path;
  return `…/${parts.slice(-keep).join('/')}`;
}

export function buildRecentItems(actions: ActionRegistry, recentWorkspaces: readonly string[] = []): MenuItem[] {
  if (recentWorkspaces.length === 0) {
    return [
      {
        id: 'recent-empty',
        label: 'No recent workspaces — open a folder to start',
        type: 'hint',
        enabled: never,
      },
    ];
  }
  return [
    ...recentWorkspaces.map((path, index): MenuItem => ({
      id: `recent-ws-${index}`,
      label: shortenPath(path),
      type: 'item',
      tooltip: path,
      enabled: actions.get('new-workspace-agent').enabled,
      action: () => ignoreFailure(actions.openRecentWorkspace(index)),
    })),
    separator('sep-clear-recents'),
    item(actions, 'clear-recents'),
  ];
}

function fileMenu(actions: ActionRegistry, recentWorkspaces: readonly string[], codex: boolean): MenuItem {
  const codexItems: MenuItem[] = codex
    ? [separator('sep-codex'), item(actions, 'new-codex-workspace-agent'), item(actions, 'new-codex-free-agent')]
    : [];
  return {
    id: 'file',
    label: 'File',
    type: 'submenu',
    children: () => [
      item(actions, 'new-workspace-agent'),
      item(actions, 'new-free-agent'),
      ...codexItems,
      separator('sep-recents'),
      {
        id: 'open-recent',
        label: 'Open Recent',
        type: 'submenu',
        children: () => buildRecentItems(actions, recentWorkspaces),
      },
      separator('sep-settings'),
      item(actions, 'settings'),
      separator('sep-exit'),
      item(actions, 'exit'),
    ],
  };
}

function viewMenu(actions: ActionRegistry): MenuItem {
  return {
    id: 'view',
    label: 'View',
    type: 'submenu',
    children: () => [
      item(actions, 'command-palette'),
      separator('sep-focus'),
      item(actions, 'focus-chat'),
      item(actions, 'focus-diff'),
      item(actions, 'focus-terminal'),
      item(actions, 'focus-run'),
      item(actions, 'focus-gstack'),
      separator('sep-layout'),
      item(actions, 'reset-layout'),
    ],
  };
}

function agentsMenu(actions: ActionRegistry): MenuItem {
  return {
    id: 'agents',
    label: 'Agents',
    type: 'submenu',
    children: () => [
      ...(hasAgents()
        ? []
        : [
            {
              id: 'agents-empty',
              label: `No agents — ${modKeyLabel}+N to start`,
              type: 'hint',
              enabled: never,
            } satisfies MenuItem,
            separator('sep-agents-hint'),
          ]),
      item(actions, 'kill-all'),
      separator('sep-unread'),
      item(actions, 'mark-all-read'),
      item(actions, 'next-unread'),
      item(actions, 'prev-unread'),
    ],
  };
}

function helpMenu(actions: ActionRegistry): MenuItem {
  return {
    id: 'help',
    label: 'Help',
    type: 'submenu',
    children: () => [
      item(actions, 'check-updates'),
      item(actions, 'keyboard-shortcuts'),
      separator('sep-about'),
      item(actions, 'about'),
    ],
  };
}

/** The four top-level menus, in their order on the menu bar. */
export function buildMenus(actions: ActionRegistry, recentWorkspaces: readonly string[] = []): MenuItem[] {
  const codex = useAgentStore.getState().availableAgentTypes.includes('Codex');
  return [fileMenu(actions, recentWorkspaces, codex), viewMenu(actions), agentsMenu(actions), helpMenu(actions)];
}
