// The page's one registry of user actions. The menu bar, the command palette, the keyboard
// shortcuts and the Keyboard Shortcuts dialog all take their actions from here, so an action has
// one label, one shortcut, one enabled test and one effect wherever it is offered. The root makes
// the registry once with the operations of the other subsystems (`FrameServices`); an operation
// that is not handed in leaves the actions that need it disabled.
import { backendApi } from '../bridge/backendApi';
import { ignoreFailure } from '../lib/failures';
import { WORKING_WINDOW_MS } from '../lib/agentUtils';
import { useAgentStore } from '../stores/agentStore';
import type { StoreAgent } from '../types/agent';
import { windowEvents } from '../lib/windowEvents';

export type UnreadDirection = 'next' | 'prev';

export type FindNextUnread = (
  agents: readonly StoreAgent[],
  acknowledged: ReadonlySet<string>,
  lastOutput: Readonly<Record<string, number>>,
  selectedAgentId: string | null,
  direction: UnreadDirection,
  taskStartedAt?: Readonly<Record<string, number>>,
) => string | null;

/** The operations of other subsystems that the frame's actions call. */
export interface FrameServices {
  // The agent lifecycle actions of the sidebar's subsystem.
  quickSpawn: ((folder?: string, agentType?: string) => Promise<void>) | null;
  quickSpawnFree: ((agentType?: string) => Promise<void>) | null;
  removeAllAgents: (() => Promise<void>) | null;
  /** Asks where needed, then removes one agent; reports its own failures; never rejects. */
  removeAgentWithConfirm: ((agentId: string) => Promise<void>) | null;
  /** The default agent type; "ClaudeCode" stands for it until this is provided. */
  getDefaultAgentType: (() => string) | null;
  findNextUnread: FindNextUnread | null;
  /** The agents in the sidebar's order, for Ctrl+1 ... Ctrl+0. */
  getOrderedAgents: (() => readonly StoreAgent[]) | null;

  // Views that answer the window events of Settings, About and Check for Updates. The root that
  // mounts the view says `true`; otherwise the action stays disabled rather than sending an
  // event nobody answers.
  settingsView: boolean;
  aboutView: boolean;
  updateCheck: boolean;
}

export const NO_FRAME_SERVICES: Readonly<FrameServices> = Object.freeze({
  quickSpawn: null,
  quickSpawnFree: null,
  removeAllAgents: null,
  removeAgentWithConfirm: null,
  getDefaultAgentType: null,
  findNextUnread: null,
  getOrderedAgents: null,
  settingsView: false,
  aboutView: false,
  updateCheck: false,
});

/** One user action. */
export interface Action {
  id: ActionId;
  /** As the menu bar and the shortcuts dialog show it. */
  label: string;
  /** As the command palette shows it, where that differs from `label`. */
  paletteLabel?: string;
  /** The shortcut text ("Ctrl+Shift+N"); Ctrl reads Cmd on macOS. */
  shortcut?: string;
  /** Asked whenever the action is offered or its shortcut pressed. */
  enabled: () => boolean;
  /** Runs the action; an action that goes on in the background returns its promise, which never rejects. */
  perform: () => void | Promise<void>;
}

export const ACTION_IDS = [
  'new-workspace-agent',
  'new-free-agent',
  'new-codex-workspace-agent',
  'new-codex-free-agent',
  'settings',
  'exit',
  'clear-recents',
  'command-palette',
  'focus-chat',
  'focus-diff',
  'focus-terminal',
  'focus-run',
  'focus-gstack',
  'save-layout',
  'reset-layout',
  'kill-all',
  'mark-all-read',
  'next-unread',
  'prev-unread',
  'check-updates',
  'keyboard-shortcuts',
  'about',
] as const;

export type ActionId = (typeof ACTION_IDS)[number];

export interface ActionRegistry {
  /** The services the actions call, read at each call. */
  readonly services: Readonly<FrameServices>;
  get(id: ActionId): Action;
  /** Opens the recent workspace at this place of the list the preferences hold now. */
  openRecentWorkspace(index: number): Promise<void>;
}

// ---- Enabled tests that read the agent store ----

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

export function recentWorkspacesOf(preferences: unknown): string[] {
  const recent = (preferences as { recentWorkspaces?: unknown } | null)?.recentWorkspaces;
  return Array.isArray(recent) ? recent.filter((path): path is string => typeof path === 'string') : [];
}

async function clearRecentWorkspaces(): Promise<void> {
  const preferences = await backendApi.getPreferences();
  await backendApi.savePreferences({ ...preferences, recentWorkspaces: [] });
}

const always = () => true;

/**
 * The registry over these services. `services` is read at every call, so a caller that owns it
 * (a test) may change it afterwards.
 */
export function createActionRegistry(services: Readonly<FrameServices> = NO_FRAME_SERVICES): ActionRegistry {
  const canQuickSpawn = () => services.quickSpawn !== null;
  const canQuickSpawnFree = () => services.quickSpawnFree !== null;
  const canStepUnread = () => services.findNextUnread !== null && hasUnreadAgents();

  const stepUnread = (direction: UnreadDirection): void => {
    const find = services.findNextUnread;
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
  };

  const list: Action[] = [
    {
      id: 'new-workspace-agent',
      label: 'New Workspace Agent',
      shortcut: 'Ctrl+N',
      enabled: canQuickSpawn,
      perform: () => services.quickSpawn?.(),
    },
    {
      id: 'new-free-agent',
      label: 'New Free Agent',
      shortcut: 'Ctrl+Shift+N',
      enabled: canQuickSpawnFree,
      perform: () => services.quickSpawnFree?.(),
    },
    {
      id: 'new-codex-workspace-agent',
      label: 'New Codex Workspace Agent',
      enabled: canQuickSpawn,
      perform: () => services.quickSpawn?.(undefined, 'Codex'),
    },
    {
      id: 'new-codex-free-agent',
      label: 'New Codex Free Agent',
      enabled: canQuickSpawnFree,
      perform: () => services.quickSpawnFree?.('Codex'),
    },
    {
      id: 'settings',
      label: 'Settings',
      shortcut: 'Ctrl+,',
      enabled: () => services.settingsView,
      perform: () => windowEvents.showSettings.send(),
    },
    // Exit goes straight to the core, without the close flow; a failed request has nothing to show.
    { id: 'exit', label: 'Exit', enabled: always, perform: () => ignoreFailure(backendApi.exitApp()) },
    {
      id: 'clear-recents',
      label: 'Clear Recently Opened',
      enabled: always,
      perform: () => ignoreFailure(clearRecentWorkspaces()),
    },
    {
      id: 'command-palette',
      label: 'Command Palette',
      shortcut: 'Ctrl+K',
      enabled: always,
      perform: () => useAgentStore.getState().toggleCommandPalette(),
    },
    {
      id: 'focus-chat',
      label: 'Conversation',
      paletteLabel: 'Focus Conversation panel',
      shortcut: 'Ctrl+Shift+1',
      enabled: hasSelectedAgent,
      perform: () => windowEvents.focusPanel.send({ type: 'chat' }),
    },
    {
      id: 'focus-diff',
      label: 'Source Control',
      paletteLabel: 'Focus Source Control panel',
      shortcut: 'Ctrl+Shift+2',
      enabled: hasSelectedAgent,
      perform: () => windowEvents.focusPanel.send({ type: 'diff' }),
    },
    {
      id: 'focus-terminal',
      label: 'Terminal',
      paletteLabel: 'Focus Terminal',
      shortcut: 'Ctrl+Shift+3',
      enabled: hasSelectedAgent,
      perform: () => windowEvents.focusPanel.send({ type: 'terminal' }),
    },
    {
      id: 'focus-run',
      label: 'Run',
      shortcut: 'Ctrl+Shift+4',
      enabled: always,
      perform: () => windowEvents.focusPanel.send({ type: 'run' }),
    },
    {
      id: 'focus-gstack',
      label: 'gstack',
      shortcut: 'Ctrl+Shift+5',
      enabled: always,
      perform: () => windowEvents.focusPanel.send({ type: 'gstack' }),
    },
    { id: 'save-layout', label: 'Save current layout', enabled: always, perform: () => windowEvents.saveLayout.send() },
    {
      id: 'reset-layout',
      label: 'Reset Layout',
      paletteLabel: 'Reset to default layout',
      enabled: always,
      perform: () => windowEvents.resetLayout.send(),
    },
    {
      id: 'kill-all',
      label: 'Kill All Agents',
      enabled: () => services.removeAllAgents !== null && hasAgents(),
      perform: () => services.removeAllAgents?.(),
    },
    {
      id: 'mark-all-read',
      label: 'Mark All Read',
      shortcut: 'Ctrl+Shift+]',
      enabled: () => hasUnreadAgents(),
      perform: () => useAgentStore.getState().acknowledgeAll(),
    },
    {
      id: 'next-unread',
      label: 'Next Unread',
      shortcut: 'Ctrl+]',
      enabled: canStepUnread,
      perform: () => stepUnread('next'),
    },
    {
      id: 'prev-unread',
      label: 'Previous Unread',
      shortcut: 'Ctrl+[',
      enabled: canStepUnread,
      perform: () => stepUnread('prev'),
    },
    {
      id: 'check-updates',
      label: 'Check for Updates',
      enabled: () => services.updateCheck,
      perform: () => windowEvents.checkForUpdates.send(),
    },
    {
      id: 'keyboard-shortcuts',
      label: 'Keyboard Shortcuts',
      enabled: always,
      perform: () => windowEvents.showShortcuts.send(),
    },
    {
      id: 'about',
      label: 'About Vorn',
      enabled: () => services.aboutView,
      perform: () => windowEvents.showAbout.send(),
    },
  ];
  const actions = new Map<ActionId, Action>(list.map((action) => [action.id, action]));

  return {
    services,
    get: (id) => actions.get(id)!,
    openRecentWorkspace: async (index) => {
      // The list is read again, so the item opens what the preferences hold now.
      const recent = recentWorkspacesOf(await backendApi.getPreferences());
      const folder = recent[index];
      if (folder !== undefined) await services.quickSpawn?.(folder);
    },
  };
}
