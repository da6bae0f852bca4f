// A program that draws below its prompt (an Ink program) erases its last frame by the count of
// rows it drew, then draws the new one. Were the terminal narrowed first, its reflow would have
// broken the long rows of that frame in two, and the erase would leave their first halves
// behind. So such a program is told the new size at once, its redraw is written at the old
// width, and only then is the terminal narrowed (its reflow then finds no row too long but
// history). Programs that rely on the terminal's wrapping are told after the terminal narrowed
// (terminalNarrowing.ts decides which).
import { useEffect, useRef } from 'react';
import { backendApi } from '../../bridge/backendApi';
import type { TerminalHandle } from '../../ui/TerminalView';
import { lastScreenOutput } from '../../ui/conversationScreens';

/**
 * Narrowing waits for the program's redraw: output that came after the resize and then stopped
 * for this long, or this long at most without it.
 */
export const REDRAW_QUIET_MS = 40;
export const REDRAW_WAIT_MS = 300;

export interface HeldNarrowing {
  holdNarrowing(size: { cols: number; rows: number }, apply: () => void): void;
  /** True while a narrowing waits for the program's redraw. */
  isHolding(): boolean;
}

/** `terminal` gives the shown terminal, which parses the redraw before the narrowing applies. */
export function useHeldNarrowing(agentId: string, terminal: () => TerminalHandle | null): HeldNarrowing {
  const narrowing = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => clearTimeout(narrowing.current ?? undefined), []);
  const holdNarrowing = (size: { cols: number; rows: number }, apply: () => void) => {
    // The wait for the redraw counts from when the program was told (a busy machine delays that).
    let told: number | null = null;
    const tell = () => {
      told = Date.now();
    };
    backendApi.resizePty(agentId, size.cols, size.rows).then(tell, tell);
    clearTimeout(narrowing.current ?? undefined);
    const before = lastScreenOutput(agentId);
    const look = () => {
      const now = Date.now();
      const last = lastScreenOutput(agentId);
      if ((last > before && now - last >= REDRAW_QUIET_MS) || (told !== null && now - told >= REDRAW_WAIT_MS)) {
        narrowing.current = null;
        // Once the terminal has parsed the redraw.
        const shown = terminal();
        if (shown) shown.write('', apply);
        return;
      }
      narrowing.current = setTimeout(look, REDRAW_QUIET_MS / 2);
    };
    narrowing.current = setTimeout(look, REDRAW_QUIET_MS / 2);
  };
  return { holdNarrowing, isHolding: () => narrowing.current !== null };
}
