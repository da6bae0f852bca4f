// Turns the unified diff text of one file into hunks of numbered lines, pairs each removed line
// with the added line that replaced it, and finds the words that changed within such a pair.
// Everything here is pure and runs once per diff text, not on every render.

export type DiffLineType = 'add' | 'remove' | 'context';

export interface DiffLine {
  type: DiffLineType;
  /** The line without its one-character prefix. */
  content: string;
  oldLineNo: number | null;
  newLineNo: number | null;
}

export interface DiffHunk {
  oldStart: number;
  oldCount: number;
  newStart: number;
  newCount: number;
  /** The whole hunk header line, "@@ ... @@" and the text after it. */
  header: string;
  lines: DiffLine[];
}

export interface ParsedDiff {
  hunks: DiffHunk[];
}

export interface WordSegment {
  text: string;
  changed: boolean;
}

export interface WordDiff {
  oldSegments: WordSegment[];
  newSegments: WordSegment[];
}

export interface DiffEntry {
  line: DiffLine;
  /** The added line that replaces the removed `line`. */
  paired?: DiffLine;
  wordDiff?: WordDiff;
}

export const HUNK_HEADER_PATTERN = /^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@(.*)$/;

/**
 * Beyond this many tokens on either side of a pair the whole lines are marked changed: the word
 * diff's table grows with the product of the token counts, so this bounds it at 201 by 201.
 */
export const MAX_WORD_DIFF_TOKENS = 200;

// Lines git writes between hunks (file headers, modes, renames) that carry no content.
const FILE_HEADER_PREFIXES = [
  'diff --git',
  'index ',
  '--- ',
  '+++ ',
  'old mode',
  'new mode',
  'new file mode',
  'deleted file mode',
  'similarity index',
  'rename from',
  'rename to',
  'copy from',
  'copy to',
];

const NO_NEWLINE_MARKER = '\\ No newline at end of file';

interface OpenHunk {
  hunk: DiffHunk;
  oldLeft: number;
  newLeft: number;
  oldNext: number;
  newNext: number;
}

function startHunk(match: RegExpMatchArray, header: string): OpenHunk {
  const oldStart = Number.parseInt(match[1], 10);
  const oldCount = match[2] === undefined ? 1 : Number.parseInt(match[2], 10);
  const newStart = Number.parseInt(match[3], 10);
  const newCount = match[4] === undefined ? 1 : Number.parseInt(match[4], 10);
  return {
    hunk: { oldStart, oldCount, newStart, newCount, header, lines: [] },
    oldLeft: oldCount,
    newLeft: newCount,
    oldNext: oldStart,
    newNext: newStart,
  };
}

/**
 * A line inside a hunk is a body line only when it starts with "+", "-" or a blank; an empty line
 * counts as an empty context line, since some tools strip the blank of empty context lines.
 */
function isBodyLine(line: string): boolean {
  return line === '' || line[0] === '+' || line[0] === '-' || line[0] === ' ';
}

/**
 * Parses a unified diff text. Each hunk holds exactly as many old and new lines as its header
 * counts, so body lines that look like file headers ("--- x" for a removed "-- x") stay content.
 * Header lines are recognised only between hunks; "Binary files" there means the text is not a
 * line diff at all and no hunks are answered.
 */
export function parseUnifiedDiff(text: string | null | undefined): ParsedDiff {
  if (!text || text.trim() === '') return { hunks: [] };
  const pieces = text.split('\n');
  // The empty piece after a final line feed ends the last line; it is not a line of its own.
  if (pieces[pieces.length - 1] === '') pieces.pop();

  const hunks: DiffHunk[] = [];
  let open: OpenHunk | null = null;
  for (const line of pieces) {
    if (open && line.startsWith(NO_NEWLINE_MARKER)) continue;
    if (open && isBodyLine(line)) {
      addBodyLine(open, line);
      if (open.oldLeft <= 0 && open.newLeft <= 0) open = null;
      continue;
    }
    // Between hunks, or a hunk that ended before its counts said (a cut-off text).
    open = null;
    if (FILE_HEADER_PREFIXES.some((prefix) => line.startsWith(prefix))) continue;
    if (line.startsWith('Binary files')) return { hunks: [] };
    if (line.startsWith(NO_NEWLINE_MARKER)) continue;
    const match = line.match(HUNK_HEADER_PATTERN);
    if (match) {
      open = startHunk(match, line);
      hunks.push(open.hunk);
      if (open.oldLeft <= 0 && open.newLeft <= 0) open = null;
    }
  }
  return { hunks };
}

function addBodyLine(open: OpenHunk, line: string): void {
  const lines = open.hunk.lines;
  if (line[0] === '+') {
    lines.push({ type: 'add', content: line.slice(1), oldLineNo: null, newLineNo: open.newNext++ });
    open.newLeft -= 1;
  } else if (line[0] === '-') {
    lines.push({ type: 'remove', content: line.slice(1), oldLineNo: open.oldNext++, newLineNo: null });
    open.oldLeft -= 1;
  } else {
    lines.push({ type: 'context', content: line.slice(1), oldLineNo: open.oldNext++, newLineNo: open.newNext++ });
    open.oldLeft -= 1;
    open.newLeft -= 1;
  }
}

/**
 * Pairs each run of removed lines with the run of added lines that directly follows it, line by
 * line, with a word diff per pair; removed and added lines left over stand alone, removed first.
 */
export function pairDiffLines(lines: readonly DiffLine[]): DiffEntry[] {
  const entries: DiffEntry[] = [];
  let index = 0;
  while (index < lines.length) {
    if (lines[index].type !== 'remove') {
      entries.push({ line: lines[index] });
      index += 1;
      continue;
    }
    const removed: DiffLine[] = [];
    while (index < lines.length && lines[index].type === 'remove') removed.push(lines[index++]);
    const added: DiffLine[] = [];
    while (index < lines.length && lines[index].type === 'add') added.push(lines[index++]);
    const pairs = Math.min(removed.length, added.length);
    for (let k = 0; k < pairs; k += 1) {
      entries.push({
        line: removed[k],
        paired: added[k],
        wordDiff: computeWordDiff(removed[k].content, added[k].content),
      });
    }
    for (const line of removed.slice(pairs)) entries.push({ line });
    for (const line of added.slice(pairs)) entries.push({ line });
  }
  return entries;
}

function tokenize(text: string): string[] {
  return text.match(/\S+|\s+/g) ?? [];
}

function toSegments(tokens: readonly string[], matched: readonly boolean[]): WordSegment[] {
  const segments: WordSegment[] = [];
  tokens.forEach((token, index) => {
    const changed = !matched[index];
    const last = segments[segments.length - 1];
    if (last && last.changed === changed) last.text += token;
    else segments.push({ text: token, changed });
  });
  return segments;
}

/**
 * Marks the words and blanks that differ between an old and a new line, by the longest common
 * subsequence of their tokens (runs of non-blank and of blank characters).
 */
export function computeWordDiff(oldText: string, newText: string): WordDiff {
  const oldTokens = tokenize(oldText);
  const newTokens = tokenize(newText);
  if (oldTokens.length > MAX_WORD_DIFF_TOKENS || newTokens.length > MAX_WORD_DIFF_TOKENS) {
    return {
      oldSegments: oldText === '' ? [] : [{ text: oldText, changed: true }],
      newSegments: newText === '' ? [] : [{ text: newText, changed: true }],
    };
  }
  if (oldTokens.length === 0 && newTokens.length === 0) return { oldSegments: [], newSegments: [] };

  const rows = oldTokens.length + 1;
  const columns = newTokens.length + 1;
  const table = new Uint16Array(rows * columns);
  for (let i = 1; i < rows; i += 1) {
    for (let j = 1; j < columns; j += 1) {
      table[i * columns + j] =
        oldTokens[i - 1] === newTokens[j - 1]
          ? table[(i - 1) * columns + j - 1] + 1
          : Math.max(table[(i - 1) * columns + j], table[i * columns + j - 1]);
    }
  }

  const oldMatched = new Array<boolean>(oldTokens.length).fill(false);
  const newMatched = new Array<boolean>(newTokens.length).fill(false);
  let i = oldTokens.length;
  let j = newTokens.length;
  while (i > 0 && j > 0) {
    if (oldTokens[i - 1] === newTokens[j - 1]) {
      oldMatched[i - 1] = true;
      newMatched[j - 1] = true;
      i -= 1;
      j -= 1;
    } else if (table[(i - 1) * columns + j] >= table[i * columns + j - 1]) {
      i -= 1;
    } else {
      j -= 1;
    }
  }
  return { oldSegments: toSegments(oldTokens, oldMatched), newSegments: toSegments(newTokens, newMatched) };
}
