// Whether an agent waits for the user (its output silent for longer than the working window)
// depends on the clock, and the store does not change at the moment the window runs out. A view
// that shows waiting agents uses this hook to draw again right then.
import { useEffect, useReducer } from 'react';
import { WORKING_WINDOW_MS } from '../lib/agentUtils';
import type { IdMap } from '../lib/copyOnWrite';

const countsAll = () => true;

/**
 * Redraws the caller once the next recent output among `lastOutput` (of the agents `counts`
 * accepts) has been silent for longer than the working window. Re-armed after every draw.
 */
export function useRedrawWhenOutputGoesQuiet(
  lastOutput: IdMap<number>,
  counts: (agentId: string) => boolean = countsAll,
): void {
  const [, redraw] = useReducer((count: number) => count + 1, 0);
  useEffect(() => {
    const now = Date.now();
    const upcoming = Object.entries(lastOutput)
      .filter(([id, time]) => counts(id) && now - time <= WORKING_WINDOW_MS)
      .map(([, time]) => time + WORKING_WINDOW_MS + 1 - now);
    if (upcoming.length === 0) return undefined;
    const timer = setTimeout(redraw, Math.max(0, Math.min(...upcoming)));
    return () => clearTimeout(timer);
  });
}
