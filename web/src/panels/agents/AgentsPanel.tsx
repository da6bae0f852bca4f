// The agent sidebar (dock component "agents"). Until the lifecycle page code lands it shows the
// agents' names only.
import { useAgentStore } from '../../stores/agentStore';
import { useShallow } from '../../stores/state';
import { PanelPlaceholder } from '../PanelPlaceholder';

export function AgentsPanel() {
  const names = useAgentStore(useShallow((state) => state.agents.map((agent) => agent.name)));
  if (names.length === 0) return <PanelPlaceholder title="No agents" />;
  return (
    <ul className="flex h-full flex-col gap-1 overflow-y-auto bg-bg-0 p-2 text-[13px] text-text-1">
      {names.map((name, index) => (
        <li key={index} className="truncate px-2 py-1">
          {name}
        </li>
      ))}
    </ul>
  );
}
