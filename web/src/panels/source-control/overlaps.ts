// Files that more than one agent changed, so the list can warn before their work collides.
import type { WorktreeDiff } from '../../types/git';

export interface Overlap {
  path: string;
  /** Two or more agent ids, each once, in order of appearance. */
  agent_ids: string[];
}

export function findOverlappingFiles(results: readonly WorktreeDiff[]): Overlap[] {
  const byPath = new Map<string, string[]>();
  for (const record of results) {
    for (const change of record.changes) {
      const ids = byPath.get(change.path) ?? [];
      if (!ids.includes(record.agent_id)) ids.push(record.agent_id);
      byPath.set(change.path, ids);
    }
  }
  return [...byPath].filter(([, ids]) => ids.length > 1).map(([path, agent_ids]) => ({ path, agent_ids }));
}
