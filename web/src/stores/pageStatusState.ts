// The page's own state kept beside its agents: the command palette's visibility, the status
// line, and the flows that start agents (a spawn in progress, the session restore and the chain
// links it brought). Pure changes; the store applies them.
import type { ChainLink } from '../types/records';

export interface PageStatusState {
  commandPaletteOpen: boolean;
  statusMessage: string | null;
  isSpawning: boolean;
  isRestoring: boolean;
  /** The chain links of the restored session. */
  chains: readonly ChainLink[];
}

export interface PageStatusActions {
  setCommandPaletteOpen(open: boolean): void;
  toggleCommandPalette(): void;
  setIsRestoring(restoring: boolean): void;
  setChains(chains: readonly ChainLink[]): void;
  setStatusMessage(message: string | null): void;
  setIsSpawning(spawning: boolean): void;
}

export function initialPageStatus(): PageStatusState {
  return { commandPaletteOpen: false, statusMessage: null, isSpawning: false, isRestoring: false, chains: [] };
}
