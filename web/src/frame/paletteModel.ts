// The command palette's pure parts: its modes, its list of commands (the registry's actions and
// the palette's own guided forms), matching and the highlight, and the arguments of the requests
// its guided forms send.
import type { AgentType } from '../types/agent';
import type { Action, ActionId, ActionRegistry } from './actionRegistry';

export type PaletteMode =
  | 'search'
  | 'spawn-instruction'
  | 'spawn-name'
  | 'chain-predecessor'
  | 'chain-workspace'
  | 'chain-instruction'
  | 'chain-name';

/** One row of the search list. */
export interface PaletteCommand {
  id: string;
  label: string;
  /** A hint shown at the row's right end; the palette binds no key to it. */
  shortcut?: string;
  /** Absent while the operation behind the row is not available: the row is shown disabled. */
  action?: () => void;
}

/** The agents as the palette needs them. */
export interface PaletteAgent {
  id: string;
  name: string;
  _state: string;
}

/** What the palette's own rows do; every other row runs an action of the registry. */
export interface PaletteRowActions {
  startWorkspaceSpawn: (agentType?: AgentType) => void;
  startChain: () => void;
  /** Runs a registry action from the palette (which then closes). */
  run: (action: Action) => void;
  /** Absent while removing is not available: the agents' rows are shown disabled. */
  removeAgent?: (agentId: string) => void;
}

/**
 * A row that runs a registry action, under the action's id and its palette label. With
 * `whenEnabled` the row is disabled while the action is; without it the row always acts (the
 * palette brings a panel forward even with no agent selected).
 */
function actionRow(
  registry: ActionRegistry,
  rows: PaletteRowActions,
  actionId: ActionId,
  options: { whenEnabled?: boolean } = {},
): PaletteCommand {
  const action = registry.get(actionId);
  const available = !options.whenEnabled || action.enabled();
  return {
    id: action.id,
    label: paletteLabel(action),
    shortcut: action.shortcut,
    action: available ? () => rows.run(action) : undefined,
  };
}

export function paletteLabel(action: Action): string {
  return action.paletteLabel ?? action.label;
}

/** The list in its fixed order, built anew from the store at every draw. */
export function buildPaletteCommands(
  agents: readonly PaletteAgent[],
  availableAgentTypes: readonly string[],
  registry: ActionRegistry,
  rows: PaletteRowActions,
): PaletteCommand[] {
  const codex = availableAgentTypes.includes('Codex');
  const workspaceAgent = registry.get('new-workspace-agent');
  const commands: PaletteCommand[] = [
    {
      id: 'start-agent',
      label: paletteLabel(workspaceAgent),
      shortcut: workspaceAgent.shortcut,
      action: () => rows.startWorkspaceSpawn(),
    },
    actionRow(registry, rows, 'new-free-agent', { whenEnabled: true }),
  ];
  if (codex) {
    commands.push(
      {
        id: 'start-codex-agent',
        label: paletteLabel(registry.get('new-codex-workspace-agent')),
        action: () => rows.startWorkspaceSpawn('Codex'),
      },
      actionRow(registry, rows, 'new-codex-free-agent', { whenEnabled: true }),
    );
  }
  for (const agent of agents) {
    if (agent._state !== 'init') continue;
    const remove = rows.removeAgent;
    commands.push({
      id: `remove-${agent.id}`,
      label: `Kill agent: ${agent.name}`,
      action: remove ? () => remove(agent.id) : undefined,
    });
  }
  if (agents.length > 0) commands.push({ id: 'define-chain', label: 'Define chain', action: rows.startChain });
  commands.push(
    actionRow(registry, rows, 'focus-chat'),
    actionRow(registry, rows, 'focus-diff'),
    actionRow(registry, rows, 'focus-terminal'),
    actionRow(registry, rows, 'save-layout'),
    actionRow(registry, rows, 'reset-layout'),
  );
  return commands;
}

/** Rows whose label contains the query, both lower-cased, in list order. The query is not trimmed. */
export function filterCommands(commands: readonly PaletteCommand[], query: string): PaletteCommand[] {
  if (query === '') return [...commands];
  const needle = query.toLowerCase();
  return commands.filter((command) => command.label.toLowerCase().includes(needle));
}

/** The highlight after an arrow key; no wrap-around. */
export function moveHighlight(highlight: number, rowCount: number, key: 'ArrowDown' | 'ArrowUp'): number {
  return key === 'ArrowDown' ? Math.min(highlight + 1, rowCount - 1) : Math.max(highlight - 1, 0);
}

export interface SpawnForm {
  workspace: string;
  instruction: string;
  name: string;
  agentType: AgentType;
  webSearch: boolean;
}

/** The `spawn_agent` arguments in the command client's order; absent ones are not sent. */
export function spawnArguments(form: SpawnForm): {
  workspace: string;
  instruction: string;
  name: string;
  agentType: AgentType;
  webSearch: boolean | undefined;
} {
  return {
    workspace: form.workspace,
    instruction: form.instruction.trim(),
    name: form.name.trim() || 'Agent',
    agentType: form.agentType,
    webSearch: form.agentType === 'Codex' ? form.webSearch : undefined,
  };
}

export interface ChainForm {
  predecessorId: string;
  successorWorkspace: string;
  successorInstruction: string;
  successorName: string;
}

/** The `define_chain` arguments; no agent type is sent, so the successor is a Claude Code agent. */
export function chainArguments(form: ChainForm): ChainForm {
  return {
    predecessorId: form.predecessorId,
    successorWorkspace: form.successorWorkspace,
    successorInstruction: form.successorInstruction.trim(),
    successorName: form.successorName.trim() || 'Successor',
  };
}

/** The caption line of each mode. */
export function modeCaption(
  mode: PaletteMode,
  spawnWorkspace: string,
  spawnInstruction: string,
  successorWorkspace: string,
  successorInstruction: string,
): string {
  switch (mode) {
    case 'spawn-instruction':
      return `Workspace: ${spawnWorkspace}`;
    case 'spawn-name':
      return `Instruction: ${spawnInstruction}`;
    case 'chain-predecessor':
      return 'Select predecessor agent:';
    case 'chain-instruction':
      return `Chain: after predecessor finishes → workspace: ${successorWorkspace}`;
    case 'chain-name':
      return `Instruction: ${successorInstruction}`;
    default:
      return '';
  }
}

export const MODE_PLACEHOLDERS: Partial<Record<PaletteMode, string>> = {
  search: 'Type a command...',
  'spawn-instruction': 'Enter instruction for the agent...',
  'spawn-name': 'Agent name (Enter to use default)...',
  'chain-instruction': 'Enter instruction for successor agent...',
  'chain-name': 'Successor agent name (Enter for default)...',
};
