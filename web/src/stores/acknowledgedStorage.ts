// The set of agents whose finished work the user has seen survives a reload of the page in local
// storage. Storage may be missing, unreadable or full: the set then lives in memory only, and
// nothing is reported.

export const ACKNOWLEDGED_STORAGE_KEY = 'vorn-acknowledged-agents';

export function readAcknowledged(): Set<string> {
  try {
    const raw = localStorage.getItem(ACKNOWLEDGED_STORAGE_KEY);
    if (raw === null) return new Set();
    const parsed: unknown = JSON.parse(raw);
    if (!Array.isArray(parsed)) return new Set();
    return new Set(parsed.filter((id): id is string => typeof id === 'string'));
  } catch {
    return new Set();
  }
}

/** Writes the whole set as a JSON array in insertion order. */
export function storeAcknowledged(acknowledged: ReadonlySet<string>): void {
  try {
    localStorage.setItem(ACKNOWLEDGED_STORAGE_KEY, JSON.stringify([...acknowledged]));
  } catch {
    // A full or refused storage keeps the set in memory only.
  }
}
