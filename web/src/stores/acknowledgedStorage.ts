// The set of agents whose finished work the user has seen survives a reload of the page in local
// storage. Storage may be missing, unreadable or full: the set then lives in memory only, and
// nothing is reported.
import { droppingThrow } from '../lib/failures';

export const ACKNOWLEDGED_STORAGE_KEY = 'vorn-acknowledged-agents';

export function readAcknowledged(): Set<string> {
  const parsed = droppingThrow((): unknown => {
    const raw = localStorage.getItem(ACKNOWLEDGED_STORAGE_KEY);
    return raw === null ? null : JSON.parse(raw);
  });
  if (!Array.isArray(parsed)) return new Set();
  return new Set(parsed.filter((id): id is string => typeof id === 'string'));
}

/** Writes the whole set as a JSON array in insertion order. */
export function storeAcknowledged(acknowledged: ReadonlySet<string>): void {
  // A full or refused storage keeps the set in memory only.
  droppingThrow(() => localStorage.setItem(ACKNOWLEDGED_STORAGE_KEY, JSON.stringify([...acknowledged])));
}
