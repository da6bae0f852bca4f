// The command palette's pure parts: its modes, its list of commands, matching and the highlight,
// and the arguments of the requests its guided forms send.
import type { AgentType } from '../types/agent';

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

/** What the rows do. Operations that are not available leave their rows disabled. */
export interface PaletteRowActions {
  startWorkspaceSpawn: (agentType?: AgentType) => void;
  quickSpawnFree?: (agentType?: AgentType) => void;
  removeAgent?: (agentId: string) => void;
  startChain: () => void;
  focusPanel: (type: 'chat' | 'diff' | 'terminal') => void;
  saveLayout: () => void;
  resetLayout: () => void;
}

function bound<T>(operation: ((value: T) => void) | undefined, value: T): (() => void) | undefined {
  return operation ? () => operation(value) : undefined;
}

/** The list in its fixed order, built anew from the store at every draw. */
export function buildPaletteCommands(
  agents: readonly PaletteAgent[],
  availableAgentTypes: readonly string[],
  actions: PaletteRowActions,
): PaletteCommand[] {
  const codex = availableAgentTypes.includes('Codex');
  const commands: PaletteCommand[] = [
    { id: 'start-agent', label: 'New Workspace Agent', shortcut: 'Ctrl+N', action: () => actions.startWorkspaceSpawn() },
    {
      id: 'start-free-agent',
      label: 'New Free Agent',
      shortcut: 'Ctrl+Shift+N',
      action: bound(actions.quickSpawnFree, undefined),
    },
  ];
  if (codex) {
    commands.push(
      {
        id: 'start-codex-agent',
        label: 'New Codex Workspace Agent',
        action: () => actions.startWorkspaceSpawn('Codex'),
      },
      { id: 'start-codex-free-agent', label: 'New Codex Free Agent', action: bound(actions.quickSpawnFree, 'Codex') },
    );
  }
  for (const agent of agents) {
    if (agent._state !== 'init') continue;
    commands.push({ id: `remove-${agent.id}`, label: `Kill agent: ${agent.name}`, action: bound(actions.removeAgent, agent.id) });
  }
  if (agents.length > 0) commands.push({ id: 'define-chain', label: 'Define chain', action: actions.startChain });
  commands.push(
    {
      id: 'focus-terminal',
      label: 'Focus Conversation panel',
      shortcut: 'Ctrl+Shift+1',
      action: () => actions.focusPanel('chat'),
    },
    {
      id: 'focus-diff',
      label: 'Focus Source Control panel',
      shortcut: 'Ctrl+Shift+2',
      action: () => actions.focusPanel('diff'),
    },
    { id: 'focus-shell', label: 'Focus Terminal', shortcut: 'Ctrl+Shift+3', action: () => actions.focusPanel('terminal') },
    { id: 'save-layout', label: 'Save current layout', action: actions.saveLayout },
    { id: 'reset-layout', label: 'Reset to default layout', action: actions.resetLayout },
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
export function modeCaption(mode: PaletteMode, spawnWorkspace: string, spawnInstruction: string, successorWorkspace: string, successorInstruction: string): string {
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
