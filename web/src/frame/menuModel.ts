// The one menu model of the page. The menu bar shows it, the shortcut listener binds its shortcut
// texts while their items are enabled, and the shortcuts dialog lists them, so a shortcut always
// does exactly what its menu item does. Children and enabled tests are functions, so every menu
// reflects the agent store at the moment it is opened or a key is pressed.
import { backendApi } from '../bridge/backendApi';
import { ignoreFailure } from '../bridge/invoke';
import { WORKING_WINDOW_MS } from '../lib/agentUtils';
import { useAgentStore } from '../stores/agentStore';
import { modKeyLabel } from '../ui/menus/platform';
import type { MenuItem } from '../ui/menus/types';
import { frameServices, type UnreadDirection } from './frameServices';
import {
  CHECK_FOR_UPDATES_EVENT,
  dispatchWindowEvent,
  focusPanel,
  RESET_LAYOUT_EVENT,
  SHOW_ABOUT_EVENT,
  SHOW_SETTINGS_EVENT,
  SHOW_SHORTCUTS_EVENT,
} from './windowEvents';

// ---- Enabled tests ----

export function hasAgents(): boolean {
  return useAgentStore.getState().agents.length > 0;
}

export function hasSelectedAgent(): boolean {
  return useAgentStore.getState().selectedAgentId !== null;
}

/** Some agent finished a task (silent for longer than the working window) that nobody has seen. */
export function hasUnreadAgents(now: number = Date.now()): boolean {
  const { agents, acknowledgedAgents, agentTaskStartedAt, agentLastOutput } = useAgentStore.getState();
  return agents.some((agent) => {
    if (acknowledgedAgents.has(agent.id)) return false;
    if (!Object.hasOwn(agentTaskStartedAt, agent.id) || !Object.hasOwn(agentLastOutput, agent.id)) {
      return false;
    }
    return now - agentLastOutput[agent.id] > WORKING_WINDOW_MS;
  });
}

// The items whose action belongs to a subsystem that has not provided it yet stay disabled.
const canQuickSpawn = () => frameServices.quickSpawn !== null;
const canQuickSpawnFree = () => frameServices.quickSpawnFree !== null;
const canKillAll = () => frameServices.removeAllAgents !== null && hasAgents();
const canStepUnread = () => frameServices.findNextUnread !== null && hasUnreadAgents();
const canShowSettings = () => frameServices.settingsView;
const canShowAbout = () => frameServices.aboutView;
const canCheckForUpdates = () => frameServices.updateCheck;

// ---- Actions ----

function stepUnread(direction: UnreadDirection): void {
  const find = frameServices.findNextUnread;
  if (!find) return;
  const state = useAgentStore.getState();
  const next = find(
    state.agents,
    state.acknowledgedAgents,
    state.agentLastOutput,
    state.selectedAgentId,
    direction,
    state.agentTaskStartedAt,
  );
  if (next !== null) state.selectAgent(next);
}

function recentWorkspacesOf(preferences: unknown): string[] {
  const recent = (preferences as { recentWorkspaces?: unknown } | null)?.recentWorkspaces;
  return Array.isArray(recent) ? recent.filter((path): path is string => typeof path === 'string') : [];
}

async function openRecentWorkspace(index: number): Promise<void> {
  // The list is read again, so the item opens what the preferences hold now.
  const recent = recentWorkspacesOf(await backendApi.getPreferences());
  const folder = recent[index];
  if (folder !== undefined) await frameServices.quickSpawn?.(folder);
}

async function clearRecentWorkspaces(): Promise<void> {
  const preferences = await backendApi.getPreferences();
  await backendApi.savePreferences({ ...preferences, recentWorkspaces: [] });
}

/** The named actions that the menu items call. */
export const menuActions = {
  newRepoAgent: () => void frameServices.quickSpawn?.(),
  newFreeAgent: () => void frameServices.quickSpawnFree?.(),
  newCodexRepoAgent: () => void frameServices.quickSpawn?.(undefined, 'Codex'),
  newCodexFreeAgent: () => void frameServices.quickSpawnFree?.('Codex'),
  settings: () => dispatchWindowEvent(SHOW_SETTINGS_EVENT),
  commandPalette: () => useAgentStore.getState().toggleCommandPalette(),
  focusChat: () => focusPanel('chat'),
  focusDiff: () => focusPanel('diff'),
  focusTerminal: () => focusPanel('terminal'),
  focusRun: () => focusPanel('run'),
  focusGStack: () => focusPanel('gstack'),
  resetLayout: () => dispatchWindowEvent(RESET_LAYOUT_EVENT),
  killAll: () => void frameServices.removeAllAgents?.(),
  markAllRead: () => useAgentStore.getState().acknowledgeAll(),
  nextUnread: () => stepUnread('next'),
  prevUnread: () => stepUnread('prev'),
  checkForUpdates: () => dispatchWindowEvent(CHECK_FOR_UPDATES_EVENT),
  keyboardShortcuts: () => dispatchWindowEvent(SHOW_SHORTCUTS_EVENT),
  about: () => dispatchWindowEvent(SHOW_ABOUT_EVENT),
  // Exit goes straight to the core, without the close flow; a failed request has nothing to show.
  exitApp: () => ignoreFailure(backendApi.exitApp()),
  recentWorkspace: (index: number) => ignoreFailure(openRecentWorkspace(index)),
  clearRecents: () => ignoreFailure(clearRecentWorkspaces()),
};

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

export function buildRecentItems(recentWorkspaces: readonly string[] = []): MenuItem[] {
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
    ...recentWorkspaces.map(
      (path, index): MenuItem => ({
        id: `recent-ws-${index}`,
        label: shortenPath(path),
        type: 'item',
        tooltip: path,
        enabled: canQuickSpawn,
        action: () => menuActions.recentWorkspace(index),
      }),
    ),
    separator('sep-clear-recents'),
    {
      id: 'clear-recents',
      label: 'Clear Recently Opened',
      type: 'item',
      action: menuActions.clearRecents,
    },
  ];
}

function fileMenu(recentWorkspaces: readonly string[]): MenuItem {
  const codex = useAgentStore.getState().availableAgentTypes.includes('Codex');
  const codexItems: MenuItem[] = codex
    ? [
        separator('sep-codex'),
        {
          id: 'new-codex-workspace-agent',
          label: 'New Codex Workspace Agent',
          type: 'item',
          enabled: canQuickSpawn,
          action: menuActions.newCodexRepoAgent,
        },
        {
          id: 'new-codex-free-agent',
          label: 'New Codex Free Agent',
          type: 'item',
          enabled: canQuickSpawnFree,
          action: menuActions.newCodexFreeAgent,
        },
      ]
    : [];
  return {
    id: 'file',
    label: 'File',
    type: 'submenu',
    children: () => [
      {
        id: 'new-workspace-agent',
        label: 'New Workspace Agent',
        type: 'item',
        shortcut: 'Ctrl+N',
        enabled: canQuickSpawn,
        action: menuActions.newRepoAgent,
      },
      {
        id: 'new-free-agent',
        label: 'New Free Agent',
        type: 'item',
        shortcut: 'Ctrl+Shift+N',
        enabled: canQuickSpawnFree,
        action: menuActions.newFreeAgent,
      },
      ...codexItems,
      separator('sep-recents'),
      {
        id: 'open-recent',
        label: 'Open Recent',
        type: 'submenu',
        children: () => buildRecentItems(recentWorkspaces),
      },
      separator('sep-settings'),
      {
        id: 'settings',
        label: 'Settings',
        type: 'item',
        shortcut: 'Ctrl+,',
        enabled: canShowSettings,
        action: menuActions.settings,
      },
      separator('sep-exit'),
      { id: 'exit', label: 'Exit', type: 'item', action: menuActions.exitApp },
    ],
  };
}

function viewMenu(): MenuItem {
  const focusItem = (
    id: string,
    label: string,
    shortcut: string,
    action: () => void,
    enabled?: () => boolean,
  ): MenuItem => ({ id, label, type: 'item', shortcut, action, enabled });
  return {
    id: 'view',
    label: 'View',
    type: 'submenu',
    children: () => [
      {
        id: 'command-palette',
        label: 'Command Palette',
        type: 'item',
        shortcut: 'Ctrl+K',
        action: menuActions.commandPalette,
      },
      separator('sep-focus'),
      focusItem(
        'focus-chat',
        'Conversation',
        'Ctrl+Shift+1',
        menuActions.focusChat,
        hasSelectedAgent,
      ),
      focusItem(
        'focus-diff',
        'Source Control',
        'Ctrl+Shift+2',
        menuActions.focusDiff,
        hasSelectedAgent,
      ),
      focusItem(
        'focus-terminal',
        'Terminal',
        'Ctrl+Shift+3',
        menuActions.focusTerminal,
        hasSelectedAgent,
      ),
      focusItem('focus-run', 'Run', 'Ctrl+Shift+4', menuActions.focusRun),
      focusItem('focus-gstack', 'gstack', 'Ctrl+Shift+5', menuActions.focusGStack),
      separator('sep-layout'),
      { id: 'reset-layout', label: 'Reset Layout', type: 'item', action: menuActions.resetLayout },
    ],
  };
}

function agentsMenu(): MenuItem {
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
      {
        id: 'kill-all',
        label: 'Kill All Agents',
        type: 'item',
        enabled: canKillAll,
        action: menuActions.killAll,
      },
      separator('sep-unread'),
      {
        id: 'mark-all-read',
        label: 'Mark All Read',
        type: 'item',
        shortcut: 'Ctrl+Shift+]',
        enabled: () => hasUnreadAgents(),
        action: menuActions.markAllRead,
      },
      {
        id: 'next-unread',
        label: 'Next Unread',
        type: 'item',
        shortcut: 'Ctrl+]',
        enabled: canStepUnread,
        action: menuActions.nextUnread,
      },
      {
        id: 'prev-unread',
        label: 'Previous Unread',
        type: 'item',
        shortcut: 'Ctrl+[',
        enabled: canStepUnread,
        action: menuActions.prevUnread,
      },
    ],
  };
}

function helpMenu(): MenuItem {
  return {
    id: 'help',
    label: 'Help',
    type: 'submenu',
    children: () => [
      {
        id: 'check-updates',
        label: 'Check for Updates',
        type: 'item',
        enabled: canCheckForUpdates,
        action: menuActions.checkForUpdates,
      },
      {
        id: 'keyboard-shortcuts',
        label: 'Keyboard Shortcuts',
        type: 'item',
        action: menuActions.keyboardShortcuts,
      },
      separator('sep-about'),
      { id: 'about', label: 'About Vorn', type: 'item', enabled: canShowAbout, action: menuActions.about },
    ],
  };
}

/** The four top-level menus, in their order on the menu bar. */
export function buildMenus(recentWorkspaces: readonly string[] = []): MenuItem[] {
  return [fileMenu(recentWorkspaces), viewMenu(), agentsMenu(), helpMenu()];
}

export { recentWorkspacesOf };
