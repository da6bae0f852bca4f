// The command palette's header: the caption of the step, the chain's predecessor list, the step's
// text field and, for a Codex agent, the web search box.
import type { RefObject } from 'react';
import { MODE_PLACEHOLDERS, modeCaption, type PaletteAgent, type PaletteMode } from './paletteModel';
import { PredecessorList } from './PaletteRows';
import type { useChainWizard } from './useChainWizard';
import type { useSpawnWizard } from './useSpawnWizard';

export interface PaletteField {
  value: string;
  set: (value: string) => void;
}

type SpawnWizard = ReturnType<typeof useSpawnWizard>;
type ChainWizard = ReturnType<typeof useChainWizard>;

/** The text field of each step that has one. */
function fieldOf(mode: PaletteMode, search: PaletteField, spawn: SpawnWizard, chain: ChainWizard): PaletteField | null {
  switch (mode) {
    case 'search':
      return search;
    case 'spawn-instruction':
      return { value: spawn.instruction, set: spawn.setInstruction };
    case 'spawn-name':
      return { value: spawn.name, set: spawn.setName };
    case 'chain-instruction':
      return { value: chain.successorInstruction, set: chain.setSuccessorInstruction };
    case 'chain-name':
      return { value: chain.successorName, set: chain.setSuccessorName };
    default:
      return null;
  }
}

interface Props {
  mode: PaletteMode;
  search: PaletteField;
  spawn: SpawnWizard;
  chain: ChainWizard;
  inputRef: RefObject<HTMLInputElement | null>;
  agents: readonly PaletteAgent[];
  highlight: number;
  onHighlight: (index: number) => void;
}

export function PaletteHeader({ mode, search, spawn, chain, inputRef, agents, highlight, onHighlight }: Props) {
  const field = fieldOf(mode, search, spawn, chain);
  const caption = modeCaption(
    mode,
    spawn.workspace,
    spawn.instruction,
    chain.successorWorkspace,
    chain.successorInstruction,
  );
  return (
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
          onHighlight={onHighlight}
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
  );
}
