// Shared set-up for the frame's tests: store agents, an action registry over services the test
// provides, and a clean store, services and host.
import { memoryTransport } from '../bridge/transport';
import { createActionRegistry, NO_FRAME_SERVICES, type FrameServices } from '../frame/actionRegistry';
import { useAgentStore } from '../stores/agentStore';
import { initialAgentState, toStoreAgent } from '../stores/agentStoreState';
import type { AgentInfo, StoreAgent } from '../types/agent';
import { agentRecord } from './agentFixtures';

export function storeAgent(id: string, overrides: Partial<AgentInfo> = {}): StoreAgent {
  return toStoreAgent(agentRecord(id, overrides));
}

const services: FrameServices = { ...NO_FRAME_SERVICES };

/** The registry the tests hand to the frame; it acts through the services provided below. */
export const testActions = createActionRegistry(services);

export function provideFrameServices(provided: Partial<FrameServices>): void {
  Object.assign(services, provided);
}

/** Back to nothing provided. */
export function resetFrameServices(): void {
  Object.assign(services, NO_FRAME_SERVICES);
}

export function resetFrameTestState(): void {
  useAgentStore.setState(initialAgentState(new Set()));
  resetFrameServices();
  memoryTransport.reset();
}
