// The command palette's keys: Escape closes, the arrows move the highlight (over the commands, or
// over the agents in the chain's first step), Enter goes on with the step.
import type { KeyboardEvent } from 'react';
import { moveHighlight, type PaletteAgent, type PaletteCommand, type PaletteMode } from './paletteModel';
import type { useChainWizard } from './useChainWizard';
import type { useSpawnWizard } from './useSpawnWizard';

export interface PaletteKeyState {
  mode: PaletteMode;
  listed: readonly PaletteCommand[];
  agents: readonly PaletteAgent[];
  highlight: number;
  setHighlight: (update: (current: number) => number) => void;
  spawn: ReturnType<typeof useSpawnWizard>;
  chain: ReturnType<typeof useChainWizard>;
  close: () => void;
}

function pressEnter({ mode, listed, agents, highlight, spawn, chain }: PaletteKeyState): void {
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
}

export function handlePaletteKey(event: KeyboardEvent, state: PaletteKeyState): void {
  if (event.nativeEvent.isComposing) return;
  if (event.key === 'Escape') {
    event.preventDefault();
    state.close();
  } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
    event.preventDefault();
    const rows = state.mode === 'chain-predecessor' ? state.agents.length : state.listed.length;
    state.setHighlight((current) => moveHighlight(current, rows, event.key as 'ArrowDown' | 'ArrowUp'));
  } else if (event.key === 'Enter') {
    event.preventDefault();
    pressEnter(state);
  }
}
