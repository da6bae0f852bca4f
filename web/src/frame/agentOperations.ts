// The agent lifecycle's page operations that the frame calls. They belong to the lifecycle page
// code; an operation that is not built yet stays absent here, and the palette rows that need it
// are shown disabled instead of doing nothing. The lifecycle code fills them in when it lands.
import type { AgentType } from '../types/agent';

export interface AgentOperations {
  /** The default agent type; "ClaudeCode" until the preferences say otherwise. */
  getDefaultAgentType: () => AgentType;
  /** Names, spawns and selects a free agent; reports its own failures; never rejects. */
  quickSpawnFree?: (agentType?: AgentType) => Promise<void>;
  /** Asks where needed, then removes the agent; reports its own failures; never rejects. */
  removeAgentWithConfirm?: (agentId: string) => Promise<void>;
}

export const agentOperations: AgentOperations = {
  getDefaultAgentType: () => 'ClaudeCode',
};
