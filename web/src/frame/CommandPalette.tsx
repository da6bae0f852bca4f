// The command palette: a modal box over the window in which the user finds a command by typing
// and runs it with Enter or a click. Two commands go on as short guided forms in the same box:
// starting a workspace agent (instruction, name) and defining a chain (predecessor, successor's
// folder, instruction, name). Mounted once and never unmounted, so its values survive closing.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { backendApi } from '../bridge/backendApi';
import { failureText, failureWithReason } from '../bridge/invoke';
import { pickFolder } from '../bridge/transport';
import { conversationSize } from '../lib/conversationSize';
import { useAgentStore } from '../stores/agentStore';
import { useModalKeys } from '../ui/dialogs/useModalKeys';
import { formatShortcutLabel } from '../ui/menus/platform';
import type { AgentType } from '../types/agent';
import { frameServices } from './frameServices';
import {
  MODE_PLACEHOLDERS,
  buildPaletteCommands,
  chainArguments,
  filterCommands,
  modeCaption,
  moveHighlight,
  spawnArguments,
  type PaletteMode,
} from './paletteModel';

/** Focus moves into a new step's field this long after the step appears. */
export const PALETTE_FOCUS_DELAY_MS = 50;

function closePalette(): void {
  useAgentStore.getState().setCommandPaletteOpen(false);
}

function dispatch(name: string, detail?: object): void {
  window.dispatchEvent(new CustomEvent(name, detail ? { detail } : undefined));
}

function defaultAgentType(): AgentType {
  return frameServices.getDefaultAgentType?.() === 'Codex' ? 'Codex' : 'ClaudeCode';
}

export function CommandPalette() {
  const open = useAgentStore((state) => state.commandPaletteOpen);
  const agents = useAgentStore((state) => state.agents);
  const availableAgentTypes = useAgentStore((state) => state.availableAgentTypes);

  const [query, setQuery] = useState('');
  const [highlight, setHighlight] = useState(0);
  const [mode, setMode] = useState<PaletteMode>('search');
  const [error, setError] = useState('');
  const [spawnWorkspace, setSpawnWorkspace] = useState('');
  const [spawnInstruction, setSpawnInstruction] = useState('');
  const [spawnName, setSpawnName] = useState('');
  const [spawnAgentType, setSpawnAgentType] = useState<AgentType>('ClaudeCode');
  const [webSearch, setWebSearch] = useState(false);
  const [predecessorId, setPredecessorId] = useState('');
  const [successorWorkspace, setSuccessorWorkspace] = useState('');
  const [successorInstruction, setSuccessorInstruction] = useState('');
  const [successorName, setSuccessorName] = useState('');

  const boxRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  // A second Enter while a request is out must not start a second agent or chain.
  const spawnInFlight = useRef(false);
  const chainInFlight = useRef(false);

  // Reset while rendering the opening, so the box never shows the previous values.
  const [wasOpen, setWasOpen] = useState(open);
  if (open !== wasOpen) {
    setWasOpen(open);
    if (open) {
      setQuery('');
      setHighlight(0);
      setMode('search');
      setError('');
      setSpawnWorkspace('');
      setSpawnInstruction('');
      setSpawnName('');
      setWebSearch(false);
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

  const startWorkspaceSpawn = (agentType?: AgentType) => {
    setSpawnAgentType(agentType ?? defaultAgentType());
    setError('');
    pickFolder('Select workspace folder').then(
      (folder) => {
        if (!folder) return;
        setSpawnWorkspace(folder);
        setMode('spawn-instruction');
      },
      (reason) => setError(failureWithReason(reason, 'Failed to open folder dialog')),
    );
  };

  const chooseSuccessorFolder = () => {
    pickFolder('Select successor workspace').then(
      (folder) => {
        if (!folder) return;
        setSuccessorWorkspace(folder);
        setMode('chain-instruction');
      },
      () => undefined,
    );
  };

  const choosePredecessor = (agentId: string) => {
    setPredecessorId(agentId);
    setMode('chain-workspace');
    chooseSuccessorFolder();
  };

  const afterwardsClose = (operation: Promise<void>) => {
    operation.then(closePalette, closePalette);
  };

  // Operations of the lifecycle page code, read at every draw: absent ones leave rows disabled.
  const { quickSpawnFree, removeAgentWithConfirm } = frameServices;
  const commands = buildPaletteCommands(agents, availableAgentTypes, {
    startWorkspaceSpawn,
    quickSpawnFree: quickSpawnFree ? (agentType) => afterwardsClose(quickSpawnFree(agentType)) : undefined,
    removeAgent: removeAgentWithConfirm ? (agentId) => afterwardsClose(removeAgentWithConfirm(agentId)) : undefined,
    startChain: () => {
      if (useAgentStore.getState().agents.length > 0) setMode('chain-predecessor');
    },
    focusPanel: (type) => {
      dispatch('vorn:focus-panel', { type });
      closePalette();
    },
    saveLayout: () => {
      dispatch('vorn:save-layout');
      closePalette();
    },
    resetLayout: () => {
      dispatch('vorn:reset-layout');
      closePalette();
    },
  });
  const listed = filterCommands(commands, query);

  const sendSpawn = () => {
    if (spawnInFlight.current) return;
    spawnInFlight.current = true;
    setError('');
    const args = spawnArguments({
      workspace: spawnWorkspace,
      instruction: spawnInstruction,
      name: spawnName,
      agentType: spawnAgentType,
      webSearch,
    });
    backendApi
      .spawnAgent(
        args.workspace,
        args.instruction,
        args.name,
        args.agentType,
        undefined,
        undefined,
        args.webSearch,
        undefined,
        undefined,
        conversationSize(),
      )
      .then(
        (info) => {
          const store = useAgentStore.getState();
          store.setAgentTask(info.id, args.instruction);
          store.selectAgent(info.id);
          closePalette();
        },
        (reason) => setError(failureWithReason(reason, 'Failed to spawn agent')),
      )
      .finally(() => {
        spawnInFlight.current = false;
      });
  };

  const sendChain = () => {
    if (chainInFlight.current) return;
    chainInFlight.current = true;
    setError('');
    const args = chainArguments({ predecessorId, successorWorkspace, successorInstruction, successorName });
    backendApi
      .defineChain(args.predecessorId, args.successorWorkspace, args.successorInstruction, args.successorName)
      .then(closePalette, (reason) => setError(failureText(reason, 'Failed to define chain')))
      .finally(() => {
        chainInFlight.current = false;
      });
  };

  const pressEnter = () => {
    switch (mode) {
      case 'search':
        listed[highlight]?.action?.();
        return;
      case 'spawn-instruction':
        if (spawnInstruction.trim() === '') return;
        setSpawnName('');
        setMode('spawn-name');
        return;
      case 'spawn-name':
        sendSpawn();
        return;
      case 'chain-predecessor': {
        const agent = agents[highlight];
        if (agent) choosePredecessor(agent.id);
        return;
      }
      case 'chain-workspace':
        chooseSuccessorFolder();
        return;
      case 'chain-instruction':
        if (successorInstruction.trim() === '') return;
        setSuccessorName('');
        setMode('chain-name');
        return;
      case 'chain-name':
        sendChain();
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
        ? { value: spawnInstruction, set: setSpawnInstruction }
        : mode === 'spawn-name'
          ? { value: spawnName, set: setSpawnName }
          : mode === 'chain-instruction'
            ? { value: successorInstruction, set: setSuccessorInstruction }
            : mode === 'chain-name'
              ? { value: successorName, set: setSuccessorName }
              : null;
  const caption = modeCaption(mode, spawnWorkspace, spawnInstruction, successorWorkspace, successorInstruction);
  const rowClass = (highlighted: boolean, enabled: boolean) =>
    `flex cursor-pointer items-center justify-between transition-colors duration-100 ${
      highlighted ? 'bg-accent/15 text-text-0' : `${enabled ? 'text-text-1' : 'text-text-3'} hover:bg-bg-2`
    }`;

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
            <ul role="listbox" aria-label="Predecessor agents">
              {agents.map((agent, index) => (
                <li
                  key={agent.id}
                  role="option"
                  aria-selected={index === highlight}
                  className={`px-3 py-1.5 text-[13px] ${rowClass(index === highlight, true)}`}
                  onMouseEnter={() => setHighlight(index)}
                  onClick={() => choosePredecessor(agent.id)}
                >
                  {agent.name}
                </li>
              ))}
            </ul>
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
          {mode === 'spawn-instruction' && spawnAgentType === 'Codex' && (
            <label className="mt-2 flex items-center gap-2 text-[12px] text-text-2">
              <input
                type="checkbox"
                className="accent-accent"
                checked={webSearch}
                onChange={(event) => setWebSearch(event.target.checked)}
              />
              Enable web search
            </label>
          )}
        </div>
        {error !== '' && (
          <div role="alert" className="border-b border-border bg-status-error-dim px-3 py-2 text-[12px] text-status-error">
            {error}
          </div>
        )}
        {mode === 'search' ? (
          <ul role="listbox" aria-label="Commands" className="max-h-[320px] overflow-y-auto py-1">
            {listed.length === 0 ? (
              <li className="px-3 py-2 text-[13px] text-text-3">No matching commands</li>
            ) : (
              listed.map((command, index) => (
                <li
                  key={command.id}
                  role="option"
                  aria-selected={index === highlight}
                  aria-disabled={command.action ? undefined : true}
                  data-command-id={command.id}
                  className={`px-3 py-2 text-[13px] ${rowClass(index === highlight, command.action !== undefined)}`}
                  onMouseEnter={() => setHighlight(index)}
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
        ) : (
          <div className="px-3 py-2 font-mono text-[10px] text-text-3">Press Enter to continue · Escape to cancel</div>
        )}
      </div>
    </div>
  );
}
