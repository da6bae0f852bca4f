// The agent lifecycle actions, in one module for their callers (sidebar, menus, shortcuts, command
// palette, conversation terminal, session restore and settings): starting agents in agentSpawn.ts,
// ending them in agentRemoval.ts.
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
