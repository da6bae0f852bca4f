// The command palette: a modal box over the window in which the user finds a command by typing
// and runs it with Enter or a click. Two commands go on as short guided forms in the same box:
// starting a workspace agent (instruction, name) and defining a chain (predecessor, successor's
// folder, instruction, name). Mounted once and never unmounted, so its values survive closing.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useAgentStore } from '../stores/agentStore';
import { useModalKeys } from '../ui/dialogs/useModalKeys';
import { formatShortcutLabel } from '../ui/menus/platform';
import type { AgentType } from '../types/agent';
import type { ActionRegistry } from './actionRegistry';
import {
  MODE_PLACEHOLDERS,
  buildPaletteCommands,
  filterCommands,
  modeCaption,
  moveHighlight,
  type PaletteAgent,
  type PaletteCommand,
  type PaletteMode,
} from './paletteModel';
import { useChainWizard } from './useChainWizard';
import { useSpawnWizard } from './useSpawnWizard';

/** Focus moves into a new step's field this long after the step appears. */
export const PALETTE_FOCUS_DELAY_MS = 50;

function closePalette(): void {
  useAgentStore.getState().setCommandPaletteOpen(false);
}

export function CommandPalette({ actions }: { actions: ActionRegistry }) {
  const open = useAgentStore((state) => state.commandPaletteOpen);
  const agents = useAgentStore((state) => state.agents);
  const availableAgentTypes = useAgentStore((state) => state.availableAgentTypes);

  const [query, setQuery] = useState('');
  const [highlight, setHighlight] = useState(0);
  const [mode, setMode] = useState<PaletteMode>('search');
  const [error, setError] = useState('');
  const host = { setMode, setError, close: closePalette };
  const defaultAgentType = (): AgentType =>
    actions.services.getDefaultAgentType?.() === 'Codex' ? 'Codex' : 'ClaudeCode';
  const spawn = useSpawnWizard(host, defaultAgentType);
  const chain = useChainWizard(host);

  const boxRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);

  // Reset while rendering the opening, so the box never shows the previous values.
  const [wasOpen, setWasOpen] = useState(open);
  if (open !== wasOpen) {
    setWasOpen(open);
    if (open) {
      setQuery('');
      setHighlight(0);
      setMode('search');
      setError('');
      spawn.reset();
    }
  }

  // A modal layer while open: Escape closes it first, Tab stays in it, and the focus goes back
  // where it was (a terminal, the sidebar) when it closes.
  useModalKeys(closePalette, boxRef, open);

  useEffect(() => {
    if (!open) return;
    // Steps without a text field focus the box itself, so Enter and Escape still reach it.
    const timer = setTimeout(() => (inputRef.current ?? boxRef.current)?.focus(), PALETTE_FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [open, mode]);

  // The palette closes once an operation it started has finished.
  const afterwardsClose = (operation: Promise<void>) => {
    operation.then(closePalette, closePalette);
  };

  // Read at every draw: rows whose operation is not available are shown disabled.
  const { removeAgentWithConfirm } = actions.services;
  const commands = buildPaletteCommands(agents, availableAgentTypes, actions, {
    startWorkspaceSpawn: spawn.start,
    startChain: chain.start,
    run: (action) => {
      const result = action.perform();
      if (result instanceof Promise) afterwardsClose(result);
      else closePalette();
    },
    removeAgent: removeAgentWithConfirm ? (agentId) => afterwardsClose(removeAgentWithConfirm(agentId)) : undefined,
  });
  const listed = filterCommands(commands, query);

  const pressEnter = () => {
    switch (mode) {
      case 'search':
        listed[highlight]?.action?.();
        return;
      case 'spawn-instruction':
        spawn.confirmInstruction();
        return;
      case 'spawn-name':
        spawn.send();
        return;
      case 'chain-predecessor': {
        const agent = agents[highlight];
        if (agent) chain.choosePredecessor(agent.id);
        return;
      }
      case 'chain-workspace':
        chain.chooseSuccessorFolder();
        return;
      case 'chain-instruction':
        chain.confirmInstruction();
        return;
      case 'chain-name':
        chain.send();
        return;
    }
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.nativeEvent.isComposing) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      closePalette();
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const rows = mode === 'chain-predecessor' ? agents.length : listed.length;
      setHighlight((current) => moveHighlight(current, rows, event.key as 'ArrowDown' | 'ArrowUp'));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      pressEnter();
    }
  };

  if (!open) return null;

  const field: { value: string; set: (value: string) => void } | null =
    mode === 'search'
      ? {
          value: query,
          set: (value) => {
            setQuery(value);
            setHighlight(0);
          },
        }
      : mode === 'spawn-instruction'
        ? { value: spawn.instruction, set: spawn.setInstruction }
        : mode === 'spawn-name'
          ? { value: spawn.name, set: spawn.setName }
          : mode === 'chain-instruction'
            ? { value: chain.successorInstruction, set: chain.setSuccessorInstruction }
            : mode === 'chain-name'
              ? { value: chain.successorName, set: chain.setSuccessorName }
              : null;
  const caption = modeCaption(
    mode,
    spawn.workspace,
    spawn.instruction,
    chain.successorWorkspace,
    chain.successorInstruction,
  );
  return (
    <div className="fixed inset-0 z-[1000] flex justify-center pt-[120px]">
      <div className="absolute inset-0 bg-black/50" data-testid="palette-backdrop" onClick={closePalette} />
      <div
        ref={boxRef}
        tabIndex={-1}
        role="dialog"
        aria-modal="true"
        aria-label="Command palette"
        onKeyDown={onKeyDown}
        className="relative h-fit w-full max-w-[520px] overflow-hidden rounded-[8px] border border-border bg-bg-1 shadow-2xl outline-none"
      >
        <div className="border-b border-border p-3">
          {caption !== '' && (
            <div
              data-testid="palette-caption"
              className={`mb-1 font-mono text-[10px] text-text-3 ${mode === 'chain-predecessor' ? '' : 'truncate'}`}
            >
              {caption}
            </div>
          )}
          {mode === 'chain-predecessor' && (
            <PredecessorList
              agents={agents}
              highlight={highlight}
              onHighlight={setHighlight}
              onChoose={chain.choosePredecessor}
            />
          )}
          {field && (
            <input
              key={mode}
              ref={inputRef}
              autoFocus
              value={field.value}
              onChange={(event) => field.set(event.target.value)}
              placeholder={MODE_PLACEHOLDERS[mode]}
              aria-label={MODE_PLACEHOLDERS[mode]}
              className="w-full bg-transparent font-body text-[13px] text-text-0 outline-none placeholder:text-text-3"
            />
          )}
          {mode === 'spawn-instruction' && spawn.agentType === 'Codex' && (
            <label className="mt-2 flex items-center gap-2 text-[12px] text-text-2">
              <input
                type="checkbox"
                className="accent-accent"
                checked={spawn.webSearch}
                onChange={(event) => spawn.setWebSearch(event.target.checked)}
              />
              Enable web search
            </label>
          )}
        </div>
        {error !== '' && (
          <div
            role="alert"
            className="border-b border-border bg-status-error-dim px-3 py-2 text-[12px] text-status-error"
          >
            {error}
          </div>
        )}
        {mode === 'search' ? (
          <CommandList commands={listed} highlight={highlight} onHighlight={setHighlight} />
        ) : (
          <div className="px-3 py-2 font-mono text-[10px] text-text-3">Press Enter to continue · Escape to cancel</div>
        )}
      </div>
    </div>
  );
}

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
function CommandList({ commands, highlight, onHighlight }: ListProps & { commands: readonly PaletteCommand[] }) {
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
function PredecessorList({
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
