// The command palette's two lists: the search step's commands and the chain's predecessor agents.
import { formatShortcutLabel } from '../ui/menus/platform';
import type { PaletteAgent, PaletteCommand } from './paletteModel';

function rowClass(highlighted: boolean, enabled: boolean): string {
  return `flex cursor-pointer items-center justify-between transition-colors duration-100 ${
    highlighted ? 'bg-accent/15 text-text-0' : `${enabled ? 'text-text-1' : 'text-text-3'} hover:bg-bg-2`
  }`;
}

interface ListProps {
  highlight: number;
  onHighlight: (index: number) => void;
}

/** The search step's rows; a row without an action is shown disabled and does nothing. */
export function CommandList({ commands, highlight, onHighlight }: ListProps & { commands: readonly PaletteCommand[] }) {
  return (
    <ul role="listbox" aria-label="Commands" className="max-h-[320px] overflow-y-auto py-1">
      {commands.length === 0 ? (
        <li className="px-3 py-2 text-[13px] text-text-3">No matching commands</li>
      ) : (
        commands.map((command, index) => (
          <li
            key={command.id}
            role="option"
            aria-selected={index === highlight}
            aria-disabled={command.action ? undefined : true}
            data-command-id={command.id}
            className={`px-3 py-2 text-[13px] ${rowClass(index === highlight, command.action !== undefined)}`}
            onMouseEnter={() => onHighlight(index)}
            onClick={() => command.action?.()}
          >
            <span>{command.label}</span>
            {command.shortcut && (
              <span className="font-mono text-[10px] text-text-3">{formatShortcutLabel(command.shortcut)}</span>
            )}
          </li>
        ))
      )}
    </ul>
  );
}

/** The chain's first step: the agents, one of which the successor follows. */
export function PredecessorList({
  agents,
  highlight,
  onHighlight,
  onChoose,
}: ListProps & { agents: readonly PaletteAgent[]; onChoose: (agentId: string) => void }) {
  return (
    <ul role="listbox" aria-label="Predecessor agents">
      {agents.map((agent, index) => (
        <li
          key={agent.id}
          role="option"
          aria-selected={index === highlight}
          className={`px-3 py-1.5 text-[13px] ${rowClass(index === highlight, true)}`}
          onMouseEnter={() => onHighlight(index)}
          onClick={() => onChoose(agent.id)}
        >
          {agent.name}
        </li>
      ))}
    </ul>
  );
}
