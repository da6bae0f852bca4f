// Keeps the window's title in step with the number of agents: "Vorn", "Vorn — 1 agent",
// "Vorn — 3 agents".
import { useEffect } from 'react';
import { useAgentStore } from '../stores/agentStore';

export function windowTitle(agentCount: number): string {
  if (agentCount === 0) return 'Vorn';
  return `Vorn — ${agentCount} ${agentCount === 1 ? 'agent' : 'agents'}`;
}

export function useDocumentTitle(): void {
  const count = useAgentStore((state) => state.agents.length);
  useEffect(() => {
    document.title = windowTitle(count);
  }, [count]);
}
