// Shared set-up for the frame's tests: store agents, and a clean store, services and host.
import { memoryTransport } from '../bridge/transport';
import { resetFrameServices } from './frameServices';
import { useAgentStore } from '../stores/agentStore';
import { initialAgentState, toStoreAgent } from '../stores/agentStoreState';
import type { AgentInfo, StoreAgent } from '../types/agent';
import { agentRecord } from '../test/agentFixtures';

export function storeAgent(id: string, overrides: Partial<AgentInfo> = {}): StoreAgent {
  return toStoreAgent(agentRecord(id, overrides));
}

export function resetFrameTestState(): void {
  useAgentStore.setState(initialAgentState(new Set()));
  resetFrameServices();
  memoryTransport.reset();
}
