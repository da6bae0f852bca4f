// The page's actions that start agents: quick spawns of workspace and free agents (folder dialog,
// git check, recent workspaces), the default agent type and the available types, and the sidebar
// order.
import { backendApi } from '../bridge/backendApi';
import { failureWithReason } from '../bridge/invoke';
import { pickFolder } from '../bridge/transport';
import { MAX_RECENT_WORKSPACES } from '../lib/agentUtils';
import { showConfirm } from './dialogStore';
import { useAgentStore } from './agentStore';
import { orderAgents } from './agentOrder';
import type { StoreAgent } from '../types/agent';
import { conversationSize } from '../lib/conversationSize';
import { droppingFailure } from '../lib/failures';
import { keyboardPlace, noteKeyboardAtRequest } from '../lib/keyboardAtRequest';

let defaultAgentType = 'ClaudeCode';

/**
 * The failure text the status bar shows: the fixed text with the core's own reason after it, or
 * an Error's message (see `failureWithReason`).
 */
export function errorObjectMessage(reason: unknown, fallback: string): string {
  return failureWithReason(reason, fallback);
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Loads the default agent type from the preferences; never rejects. */
export async function initDefaultAgentType(): Promise<void> {
  // Unreadable preferences leave the type as it was.
  const type = await droppingFailure(backendApi.getPreferences().then(defaultAgentTypeIn));
  if (type !== undefined) defaultAgentType = type;
}

function defaultAgentTypeIn(preferences: unknown): string {
  const defaults = isObject(preferences) ? preferences.agentDefaults : undefined;
  const type = isObject(defaults) ? defaults.agentType : undefined;
  return typeof type === 'string' && type.length > 0 ? type : 'ClaudeCode';
}

export function getDefaultAgentType(): string {
  return defaultAgentType;
}

export function setDefaultAgentType(type: string): void {
  defaultAgentType = type;
}

/** Loads the agent types whose programs start; never rejects. */
export async function initAvailableAgentTypes(): Promise<void> {
  // Unanswered, the built-in ["ClaudeCode"] stays.
  const types = await droppingFailure(backendApi.getAvailableAgentTypes());
  if (Array.isArray(types) && types.length > 0) useAgentStore.setState({ availableAgentTypes: [...types] });
}

/** Agents in sidebar order: workspace groups in the user's order, then free agents. */
export function getOrderedAgents(): StoreAgent[] {
  const { agents, workspaceOrder } = useAgentStore.getState();
  return orderAgents(agents, workspaceOrder);
}

/** The last segment of a folder path (either slash), or the whole path when that is empty. */
function folderName(path: string): string {
  const segment = path.split(/[\\/]/).pop() ?? '';
  return segment === '' ? path : segment;
}

/** Spawns a workspace agent into a folder, asking for one when none is given. */
export async function quickSpawn(folder?: string, agentType?: string): Promise<void> {
  let workspace = folder;
  if (workspace === undefined) {
    // A picker that fails counts as dismissed.
    const chosen = await droppingFailure(pickFolder('Select workspace folder'), null);
    if (chosen === null) return;
    workspace = chosen;
  }
  const store = useAgentStore.getState();
  // A folder that cannot be checked is taken for a repository: nothing is offered.
  const isRepository = await droppingFailure(backendApi.checkGitRepo(workspace), true);
  if (isRepository === false) {
    const answer = await showConfirm({
      title: 'No Git Repository',
      message:
        `"${folderName(workspace)}" doesn't have a git repository. Without one, changes made by the agent can't be undone.` +
        '\n\nInitialize git to keep your work safe?',
      okLabel: 'Initialize Git',
      cancelLabel: 'Skip',
      // Making a repository is not taken back by anything: Enter must not do it.
      focused: 'cancel',
    });
    if (answer === null) return;
    if (answer) {
      try {
        await backendApi.initGitRepo(workspace);
      } catch (reason) {
        store.setStatusMessage(errorObjectMessage(reason, 'Failed to initialize git repository'));
        return;
      }
    }
  }
  await spawnNamedAgent(workspace, agentType);
}

/** Spawns a free agent, which works in a scratch folder of its own. */
export async function quickSpawnFree(agentType?: string): Promise<void> {
  await spawnNamedAgent(null, agentType);
}

async function spawnNamedAgent(folder: string | null, agentType?: string): Promise<void> {
  const store = useAgentStore.getState();
  if (store.isSpawning) return;
  store.setIsSpawning(true);
  // The new agent's conversation takes the keyboard from here, not from where the user moved it
  // while the agent started.
  const askedFrom = keyboardPlace();
  try {
    const type = agentType ?? defaultAgentType;
    const name = store.getNextAgentName();
    const info = await backendApi.spawnAgent(
      folder,
      '',
      name,
      type,
      undefined,
      undefined,
      undefined,
      undefined,
      undefined,
      conversationSize(),
    );
    noteKeyboardAtRequest(info.id, askedFrom);
    useAgentStore.getState().selectAgent(info.id);
    if (folder !== null) await rememberRecentWorkspace(folder);
  } catch (reason) {
    useAgentStore.getState().setStatusMessage(errorObjectMessage(reason, 'Failed to spawn agent'));
  } finally {
    useAgentStore.getState().setIsSpawning(false);
  }
}

/** Puts the folder first in the preferences' recent workspaces; never rejects. */
async function rememberRecentWorkspace(folder: string): Promise<void> {
  // On failure the spawn stands; the list is updated on the next spawn.
  await droppingFailure(putFirstInRecentWorkspaces(folder));
}

async function putFirstInRecentWorkspaces(folder: string): Promise<void> {
  const preferences = await backendApi.getPreferences();
  const current = isObject(preferences) ? preferences : {};
  const recent = Array.isArray(current.recentWorkspaces)
    ? current.recentWorkspaces.filter((entry) => entry !== folder)
    : [];
  const recentWorkspaces = [folder, ...recent].slice(0, MAX_RECENT_WORKSPACES);
  await backendApi.savePreferences({ ...current, recentWorkspaces });
}
