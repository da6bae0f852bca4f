// The command palette: a modal box over the window in which the user finds a command by typing
// and runs it with Enter or a click. Two commands go on as short guided forms in the same box:
// starting a workspace agent (instruction, name) and defining a chain (predecessor, successor's
// folder, instruction, name). Mounted once and never unmounted, so its values survive closing.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useAgentStore } from '../stores/agentStore';
import { useModalKeys } from '../ui/dialogs/useModalKeys';
import type { AgentType } from '../types/agent';
import type { ActionRegistry } from './actionRegistry';
import { buildPaletteCommands, filterCommands, type PaletteMode } from './paletteModel';
import { handlePaletteKey } from './paletteKeys';
import { PaletteHeader } from './PaletteHeader';
import { CommandList } from './PaletteRows';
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

  const onKeyDown = (event: KeyboardEvent) =>
    handlePaletteKey(event, { mode, listed, agents, highlight, setHighlight, spawn, chain, close: closePalette });

  if (!open) return null;

  const search = {
    value: query,
    set: (value: string) => {
      setQuery(value);
      setHighlight(0);
    },
  };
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
        <PaletteHeader
          mode={mode}
          search={search}
          spawn={spawn}
          chain={chain}
          inputRef={inputRef}
          agents={agents}
          highlight={highlight}
          onHighlight={setHighlight}
        />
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
