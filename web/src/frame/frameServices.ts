// Operations of other subsystems that the frame calls but that are not in the page yet. Until one
// is provided, the menu items and shortcuts that need it stay disabled (and the status bar shows
// no update text). Providing one is a single line in the module that implements it, for example
//     provideFrameServices({ quickSpawn, quickSpawnFree, removeAllAgents });
import type { StoreAgent } from '../types/agent';

export type UnreadDirection = 'next' | 'prev';

export type FindNextUnread = (
  agents: readonly StoreAgent[],
  acknowledged: ReadonlySet<string>,
  lastOutput: Readonly<Record<string, number>>,
  selectedAgentId: string | null,
  direction: UnreadDirection,
  taskStartedAt?: Readonly<Record<string, number>>,
) => string | null;

export type UpdateStatus =
  | 'idle'
  | 'checking'
  | 'available'
  | 'downloading'
  | 'ready'
  | 'installing'
  | 'error';

/** What the status bar reads of the update store. */
export interface UpdateView {
  status: UpdateStatus;
  /** Whole percent of the download. */
  progress: number;
  /** When the download completed, in ms since the epoch, else null. */
  readySince: number | null;
}

/** Where the status bar reads the update's state and learns of its changes. */
export interface UpdateSource {
  subscribe: (listener: () => void) => () => void;
  /** The same object for as long as the state is unchanged. */
  getState: () => UpdateView;
}

export interface PendingUpdate {
  install: () => Promise<unknown>;
}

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

  // Views of other subsystems that answer the menus' window events: `vorn:show-settings`,
  // `vorn:show-about` and `vorn:check-for-updates`. A view that listens provides `true`; until
  // then its menu item (and Ctrl+,) stays disabled rather than sending an event nobody answers.
  settingsView: boolean;
  aboutView: boolean;
  updateCheck: boolean;

  // The update flow. The update store itself serves as the source: it has both members.
  updateSource: UpdateSource | null;
  getPendingUpdate: (() => PendingUpdate | null) | null;
  installStarted: (() => void) | null;
  setUpdateError: ((message: string) => void) | null;
  /** Installs a downloaded update before the program exits; never rejects. */
  installUpdateOnQuit: (() => Promise<void>) | null;
}

const NOT_PROVIDED: FrameServices = {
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
  updateSource: null,
  getPendingUpdate: null,
  installStarted: null,
  setUpdateError: null,
  installUpdateOnQuit: null,
};

export const frameServices: FrameServices = { ...NOT_PROVIDED };

export function provideFrameServices(services: Partial<FrameServices>): void {
  Object.assign(frameServices, services);
}

/** Back to nothing provided; for tests. */
export function resetFrameServices(): void {
  Object.assign(frameServices, NOT_PROVIDED);
}
