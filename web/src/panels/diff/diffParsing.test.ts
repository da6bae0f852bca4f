import { describe, expect, it } from 'vitest';
import { computeWordDiff, pairDiffLines, parseUnifiedDiff, type DiffLine } from './diffParsing';

// A line as [type, content, old number, new number], which keeps the tables readable.
type Row = [DiffLine['type'], string, number | null, number | null];
const rows = (lines: DiffLine[]): Row[] => lines.map((l) => [l.type, l.content, l.oldLineNo, l.newLineNo]);

const FILE_HEADER = 'diff --git a/f.txt b/f.txt\nindex 1111111..2222222 100644\n--- a/f.txt\n+++ b/f.txt\n';

describe('parseUnifiedDiff', () => {
  it.each<[string, string | null | undefined, Row[][]]>([
    ['absent text', undefined, []],
    ['blank text', '  \n\t\n', []],
    [
      'a modified file with a final line feed (no trailing context line)',
      `${FILE_HEADER}@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n`,
      [
        [
          ['context', 'a', 1, 1],
          ['remove', 'b', 2, null],
          ['add', 'B', null, 2],
          ['context', 'c', 3, 3],
        ],
      ],
    ],
    [
      'a removed "-- x" and an added "++ y" stay content with their numbers',
      `${FILE_HEADER}@@ -10,2 +10,2 @@ fn\n--- x\n keep\n+++ y\n`,
      [
        [
          ['remove', '-- x', 10, null],
          ['context', 'keep', 11, 10],
          ['add', '++ y', null, 11],
        ],
      ],
    ],
    [
      'two hunks; the no-newline marker is skipped inside a hunk',
      `${FILE_HEADER}@@ -1 +1 @@\n-x\n\\ No newline at end of file\n+y\n\\ No newline at end of file\n@@ -9,0 +10,1 @@\n+z\n`,
      [
        [
          ['remove', 'x', 1, null],
          ['add', 'y', null, 1],
        ],
        [['add', 'z', null, 10]],
      ],
    ],
    [
      'a new file (made-up diff of an untracked file)',
      'diff --git a/n b/n\nnew file mode 100644\n--- /dev/null\n+++ b/n\n@@ -0,0 +1,2 @@\n+one\n+two\n',
      [
        [
          ['add', 'one', null, 1],
          ['add', 'two', null, 2],
        ],
      ],
    ],
    [
      'an empty line inside a hunk is an empty context line; a "\\r" stays in the content',
      '@@ -1,2 +1,2 @@\n\n-a\r\n+b\r\n',
      [
        [
          ['context', '', 1, 1],
          ['remove', 'a\r', 2, null],
          ['add', 'b\r', null, 2],
        ],
      ],
    ],
    [
      'lines after a full hunk and before the next header are ignored',
      '@@ -1 +1 @@\n-a\n+b\ngarbage\n+not part of a hunk\n',
      [
        [
          ['remove', 'a', 1, null],
          ['add', 'b', null, 1],
        ],
      ],
    ],
    [
      "a second file of a multi-file text starts after the first file's hunk",
      `${FILE_HEADER}@@ -1 +1 @@\n-a\n+b\ndiff --git a/g b/g\n--- a/g\n+++ b/g\n@@ -3 +3 @@\n-c\n+d\n`,
      [
        [
          ['remove', 'a', 1, null],
          ['add', 'b', null, 1],
        ],
        [
          ['remove', 'c', 3, null],
          ['add', 'd', null, 3],
        ],
      ],
    ],
    [
      'a cut-off hunk ends at the next header line',
      '@@ -1,5 +1,5 @@\n a\n@@ -20,1 +20,1 @@\n-x\n+y\n',
      [
        [['context', 'a', 1, 1]],
        [
          ['remove', 'x', 20, null],
          ['add', 'y', null, 20],
        ],
      ],
    ],
    ['"Binary files" between hunks discards every hunk', '@@ -1 +1 @@\n-a\n+b\nBinary files a/x and b/x differ\n', []],
    ["the core's notice for an untracked binary file has no hunks", 'Binary file (1234 bytes)', []],
    ['a mode change only', 'diff --git a/s b/s\nold mode 100644\nnew mode 100755\n', []],
  ])('%s', (_name, text, expected) => {
    expect(parseUnifiedDiff(text).hunks.map((hunk) => rows(hunk.lines))).toEqual(expected);
  });

  it('reads the header: a missing count is 1 and the trailing text belongs to the header only', () => {
    const [hunk] = parseUnifiedDiff('@@ -5 +5,2 @@ function name()\n-a\n+b\n+c\n').hunks;
    expect(hunk).toMatchObject({ oldStart: 5, oldCount: 1, newStart: 5, newCount: 2 });
    expect(hunk.header).toBe('@@ -5 +5,2 @@ function name()');
    expect(hunk.lines).toHaveLength(3);
  });
});

const line = (type: DiffLine['type'], content: string): DiffLine => ({
  type,
  content,
  oldLineNo: type === 'add' ? null : 1,
  newLineNo: type === 'remove' ? null : 1,
});

describe('pairDiffLines', () => {
  // Each entry as its line's content, "~" and the paired content, and "*" when it has a word diff.
  const shape = (lines: DiffLine[]) =>
    pairDiffLines(lines).map(
      (entry) => entry.line.content + (entry.paired ? `~${entry.paired.content}` : '') + (entry.wordDiff ? '*' : ''),
    );

  it.each<[string, DiffLine[], string[]]>([
    [
      'two removals then three additions: two pairs, then the extra addition',
      [line('remove', 'r1'), line('remove', 'r2'), line('add', 'a1'), line('add', 'a2'), line('add', 'a3')],
      ['r1~a1*', 'r2~a2*', 'a3'],
    ],
    [
      'three removals then one addition: one pair, then the extra removals',
      [line('remove', 'r1'), line('remove', 'r2'), line('remove', 'r3'), line('add', 'a1')],
      ['r1~a1*', 'r2', 'r3'],
    ],
    [
      'an addition not preceded by removals stands alone without a word diff',
      [line('context', 'c'), line('add', 'a'), line('remove', 'r'), line('context', 'd')],
      ['c', 'a', 'r', 'd'],
    ],
    ['a context line breaks the run', [line('remove', 'r'), line('context', 'c'), line('add', 'a')], ['r', 'c', 'a']],
  ])('%s', (_name, lines, expected) => {
    expect(shape(lines)).toEqual(expected);
  });
});

describe('computeWordDiff', () => {
  const long = Array.from({ length: 101 }, (_, i) => `w${i}`).join(' '); // 201 tokens

  it.each<[string, string, string, [string, boolean][], [string, boolean][]]>([
    [
      'only the last token differs',
      'const a = 1;',
      'const a = 2;',
      [
        ['const a = ', false],
        ['1;', true],
      ],
      [
        ['const a = ', false],
        ['2;', true],
      ],
    ],
    ['identical lines', 'x y', 'x y', [['x y', false]], [['x y', false]]],
    ['two empty lines give no segments', '', '', [], []],
    ['an emptied line', 'gone', '', [['gone', true]], []],
    [
      'an inserted word',
      'a c',
      'a b c',
      [['a c', false]],
      [
        ['a', false],
        [' b', true],
        [' c', false],
      ],
    ],
    ['201 tokens on one side are highlighted whole on both sides', long, 'short', [[long, true]], [['short', true]]],
  ])('%s', (_name, oldText, newText, oldSegments, newSegments) => {
    const diff = computeWordDiff(oldText, newText);
    expect(diff.oldSegments.map((s) => [s.text, s.changed])).toEqual(oldSegments);
    expect(diff.newSegments.map((s) => [s.text, s.changed])).toEqual(newSegments);
  });
});
