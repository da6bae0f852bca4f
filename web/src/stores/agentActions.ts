// The agent lifecycle actions, in one module for their callers (sidebar, menus, shortcuts, command
// palette, conversation terminal, session restore and settings): starting agents in agentSpawn.ts,
// ending them in agentRemoval.ts. Loading this module also hands them to the frame's service
// slots, so the menu items, shortcuts and palette rows that need them come alive.
import { provideFrameServices } from '../frame/frameServices';
import { findNextUnread } from '../panels/agents/agentStatus';
import { getDefaultAgentType, getOrderedAgents, quickSpawn, quickSpawnFree } from './agentSpawn';
import { removeAgentWithConfirm, removeAllAgents } from './agentRemoval';

export {
  errorObjectMessage,
  getDefaultAgentType,
  getOrderedAgents,
  initAvailableAgentTypes,
  initDefaultAgentType,
  quickSpawn,
  quickSpawnFree,
  setDefaultAgentType,
} from './agentSpawn';
export {
  assessAgent,
  removeAgentWithConfirm,
  removeAgentsWithConfirm,
  removeAllAgents,
  removeAllInWorkspace,
  removeIdleInWorkspace,
  removeWorkspace,
  restartAllInWorkspace,
} from './agentRemoval';

provideFrameServices({
  quickSpawn,
  quickSpawnFree,
  removeAllAgents,
  removeAgentWithConfirm,
  getDefaultAgentType,
  findNextUnread,
  getOrderedAgents,
});
