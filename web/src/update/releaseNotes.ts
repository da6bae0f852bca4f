// The release notes shipped inside the page, newest first, and the order of version texts.

export interface ReleaseNote {
  /** Major, minor and patch, joined by dots. */
  version: string;
  /** Year-month-day. */
  date: string;
  title: string;
  /** Two to seven one-line changes. */
  changes: string[];
}

export const RELEASE_NOTES: readonly ReleaseNote[] = [
  {
    version: '0.1.5',
    date: '2026-12-16',
    title: 'Bring agent work home, and keep it across restarts',
    changes: [
      'Commit, merge and open pull requests for each agent from the source-control panel, with generated messages',
      'Push, pull and review a workspace branch in the branch view; hand merge conflicts to a resolving agent',
      'Agents, their titles and terminal contents come back after a restart',
      'Run a project script beside an agent and see its health and local address',
      'Settings, layout presets and six colour themes',
      'Vorn updates itself, and a new version that keeps failing at start is rolled back',
    ],
  },
];

/**
 * Orders two version texts: negative when a is older, positive when newer, 0 when equal. Compares
 * major, minor and patch as numbers (a missing part is 0). Null when either is not a version.
 */
export function compareVersions(a: string, b: string): number | null {
  const parse = (version: string): number[] | null => {
    const parts = version.split('.').map((part) => (/^\d+$/.test(part) ? Number(part) : Number.NaN));
    return parts.some(Number.isNaN) ? null : parts;
  };
  const left = parse(a);
  const right = parse(b);
  if (left === null || right === null) return null;
  for (let position = 0; position < 3; position++) {
    const difference = (left[position] ?? 0) - (right[position] ?? 0);
    if (difference !== 0) return difference;
  }
  return 0;
}

/** The notes newer than `lastShown`, newest first; notes that cannot be compared are left out. */
export function notesNewerThan(lastShown: string, notes: readonly ReleaseNote[] = RELEASE_NOTES): ReleaseNote[] {
  return notes.filter((note) => (compareVersions(note.version, lastShown) ?? 0) > 0);
}
