import { describe, expect, it } from 'vitest';
import { sliceOutput, writeInSlices } from './terminalSlices';

describe('sliceOutput', () => {
  it.each<[string, string, number, string[]]>([
    ['short text whole', 'abc', 4, ['abc']],
    ['exactly the limit whole', 'abcd', 4, ['abcd']],
    ['the empty text as one piece', '', 4, ['']],
    ['longer text in limit-sized pieces', 'abcdefghij', 4, ['abcd', 'efgh', 'ij']],
    ['a surrogate pair kept together', 'abc\u{1F600}def', 4, ['abc', '\u{1F600}de', 'f']],
    ['pairs back to back', '\u{1F600}\u{1F601}\u{1F602}', 3, ['\u{1F600}', '\u{1F601}', '\u{1F602}']],
    ['a lone high surrogate at the end cut where it falls', 'ab\ud800', 2, ['ab', '\ud800']],
    ['an escape sequence may be cut: the terminal parser keeps its state', '\x1b[31mred', 3, ['\x1b[3', '1mr', 'ed']],
  ])('%s', (_name, data, limit, expected) => {
    expect(sliceOutput(data, limit)).toEqual(expected);
  });

  it('never loses or reorders a character of a long mixed text', () => {
    const data = Array.from({ length: 5000 }, (_, index) => `line ${index} é\u{1F600}\x1b[0m\r\n`).join('');
    const pieces = sliceOutput(data, 1000);
    expect(pieces.join('')).toBe(data);
    for (const piece of pieces) {
      expect(piece.length).toBeLessThanOrEqual(1000);
      expect(piece.length).toBeGreaterThan(0);
      // No piece starts with the second half of a pair.
      const first = piece.charCodeAt(0);
      expect(first >= 0xdc00 && first <= 0xdfff).toBe(false);
    }
  });
});

describe('writeInSlices', () => {
  it('writes the pieces in order and runs done once, with the last piece only', () => {
    const writes: Array<[string, boolean]> = [];
    let parsed = 0;
    let doneAfter = -1;
    const done = () => (doneAfter = parsed);
    writeInSlices(
      (piece, callback) => {
        writes.push([piece, callback !== undefined]);
        parsed += piece.length;
        callback?.();
      },
      'abcdefghij',
      done,
      4,
    );
    expect(writes).toEqual([
      ['abcd', false],
      ['efgh', false],
      ['ij', true],
    ]);
    expect(doneAfter).toBe(10);
  });

  it('passes an empty write on with its callback (an acknowledgement after what was written)', () => {
    const writes: Array<[string, boolean]> = [];
    writeInSlices(
      (piece, callback) => writes.push([piece, callback !== undefined]),
      '',
      () => {},
    );
    expect(writes).toEqual([['', true]]);
  });
});
