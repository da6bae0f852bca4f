// How a run's health reads in the run panel: its text, its colour and whether it still runs.
import type { RunHealth } from '../types/records';

function crashCode(health: unknown): unknown {
  if (typeof health !== 'object' || health === null || !('Crashed' in health)) return undefined;
  return (health as { Crashed: unknown }).Crashed;
}

/** "Starting", "Stopped", ... as they are; {Crashed: n} as "Crashed (exit n)"; else "Unknown". */
export function formatRunHealth(health: unknown): string {
  if (typeof health === 'string') return health;
  if (typeof health === 'object' && health !== null && 'Crashed' in health) {
    return `Crashed (exit ${String(crashCode(health))})`;
  }
  return 'Unknown';
}

export type RunTone = 'success' | 'working' | 'error' | 'idle';

/** The colour of the health's dot: running, starting, failed or anything else. */
export function runHealthTone(health: RunHealth | unknown): RunTone {
  if (health === 'Running') return 'success';
  if (health === 'Starting') return 'working';
  if (health === 'Failed' || crashCode(health) !== undefined) return 'error';
  return 'idle';
}

/** While a run starts or runs it can be stopped, and no other script can be picked. */
export function isRunActive(health: RunHealth | unknown): boolean {
  return health === 'Starting' || health === 'Running';
}
