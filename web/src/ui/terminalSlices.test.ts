import { describe, expect, it, vi } from 'vitest';
import { pacedWriter, sliceOutput, type PacedWriterOptions } from './terminalSlices';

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

// A terminal as xterm is one: writes wait in its buffer, and a turn of the page parses what waits,
// running each write's callback once that write is parsed (in that turn, so a write made by a
// callback is parsed in the same turn). The clock moves by one millisecond per parsed character.
class FakeTerminal {
  buffer: Array<[string, () => void]> = [];
  parsed = '';
  clock = 0;
  // The slices each turn parsed.
  turns: string[][] = [];
  laterRuns: Array<() => void> = [];

  write = (piece: string, parsed: () => void) => {
    this.buffer.push([piece, parsed]);
  };

  options(extra: PacedWriterOptions = {}): PacedWriterOptions {
    return { now: () => this.clock, later: (run) => this.laterRuns.push(run), ...extra };
  }

  /** One turn of the terminal's parser, then the turns the writer asked for; false when idle. */
  async turn(): Promise<boolean> {
    if (this.buffer.length === 0 && this.laterRuns.length === 0) return false;
    const slices: string[] = [];
    while (this.buffer.length > 0) {
      const [piece, parsed] = this.buffer.shift()!;
      this.clock += piece.length;
      this.parsed += piece;
      slices.push(piece);
      parsed();
    }
    if (slices.length > 0) this.turns.push(slices);
    // What the turn queued runs before the next one.
    await Promise.resolve();
    for (const run of this.laterRuns.splice(0)) run();
    return true;
  }

  async runAll(): Promise<void> {
    for (let turns = 0; await this.turn(); turns++) expect(turns).toBeLessThan(10_000);
  }
}

describe('pacedWriter', () => {
  it('hands the terminal one slice at a time and yields once a turn has parsed for long enough', async () => {
    const terminal = new FakeTerminal();
    const writer = pacedWriter(terminal.write, terminal.options({ slice: 4, turnMs: 6 }));
    writer.write('abcdefghijklmnopqrst');
    // Only the first slice is with the terminal; the rest waits in the writer.
    expect(terminal.buffer.map(([piece]) => piece)).toEqual(['abcd']);
    expect(writer.waiting).toBe(16);
    await terminal.runAll();
    expect(terminal.parsed).toBe('abcdefghijklmnopqrst');
    // After its first slice a turn goes on while it is younger than 6 ms (here: characters).
    expect(terminal.turns).toEqual([
      ['abcd', 'efgh', 'ijkl'],
      ['mnop', 'qrst'],
    ]);
    expect(writer.waiting).toBe(0);
  });

  it.each<[string, Array<[string, string]>, number, string[]]>([
    [
      'callbacks in the order of the writes',
      [
        ['abcdef', 'one'],
        ['gh', 'two'],
        ['ijklmnop', 'three'],
      ],
      4,
      ['one@6', 'two@8', 'three@16'],
    ],
    [
      'an empty write after data runs once that data is parsed',
      [
        ['abcdefghij', 'data'],
        ['', 'empty'],
      ],
      4,
      ['data@10', 'empty@10'],
    ],
    ['an empty write alone passes through the terminal', [['', 'empty']], 4, ['empty@0']],
    [
      'empty writes between data keep their places',
      [
        ['abcde', 'a'],
        ['', 'b'],
        ['', 'c'],
        ['fg', 'd'],
      ],
      2,
      ['a@5', 'b@5', 'c@5', 'd@7'],
    ],
  ])('%s', async (_name, writes, slice, expected) => {
    const terminal = new FakeTerminal();
    const writer = pacedWriter(terminal.write, terminal.options({ slice, turnMs: 3 }));
    const calls: string[] = [];
    for (const [data, name] of writes) writer.write(data, () => calls.push(`${name}@${terminal.parsed.length}`));
    await terminal.runAll();
    expect(calls).toEqual(expected);
  });

  it('keeps the order of writes made while an earlier one waits for its turn', async () => {
    const terminal = new FakeTerminal();
    const writer = pacedWriter(terminal.write, terminal.options({ slice: 3, turnMs: 1 }));
    const expected: string[] = [];
    for (let index = 0; index < 40; index++) {
      const data = `<${index}>`.repeat(index % 4);
      expected.push(data);
      writer.write(data);
      // Writes come between the terminal's turns as well as within them.
      if (index % 3 === 0) await terminal.turn();
    }
    await terminal.runAll();
    expect(terminal.parsed).toBe(expected.join(''));
    expect(terminal.turns.every((slices) => slices.every((piece) => piece.length <= 3))).toBe(true);
  });

  it('never splits a surrogate pair', async () => {
    const terminal = new FakeTerminal();
    const writer = pacedWriter(terminal.write, terminal.options({ slice: 3, turnMs: 100 }));
    writer.write('ab\u{1F600}cd\u{1F601}');
    await terminal.runAll();
    expect(terminal.turns.flat()).toEqual(['ab', '\u{1F600}c', 'd\u{1F601}']);
  });

  it('hands nothing more on once disposed, and runs no callback of what it dropped', async () => {
    const terminal = new FakeTerminal();
    const writer = pacedWriter(terminal.write, terminal.options({ slice: 2, turnMs: 100 }));
    let called = false;
    writer.write('abcdef', () => (called = true));
    writer.dispose();
    await terminal.runAll();
    expect(terminal.parsed).toBe('ab');
    expect(called).toBe(false);
    writer.write('gh');
    await terminal.runAll();
    expect(terminal.parsed).toBe('ab');
  });

  it('yields within a few milliseconds by default, so an echo waiting behind a flood waits little', async () => {
    // One millisecond per slice: a turn hands on slices while it is younger than its time.
    const terminal = new FakeTerminal();
    const writer = pacedWriter(terminal.write, terminal.options({ slice: 1 }));
    writer.write('x'.repeat(24));
    await terminal.runAll();
    expect(terminal.parsed.length).toBe(24);
    // Its first slice, then four more milliseconds at most.
    expect(Math.max(...terminal.turns.map((slices) => slices.length))).toBeLessThanOrEqual(5);
  });

  it('holds at most one slice in the terminal, however much is written', async () => {
    const terminal = new FakeTerminal();
    const writer = pacedWriter(terminal.write, terminal.options({ slice: 1000, turnMs: 2500 }));
    for (let index = 0; index < 100; index++) writer.write('x'.repeat(777));
    expect(terminal.buffer.length).toBe(1);
    await terminal.turn();
    // A turn parses its first slice, then more while it is younger than its time.
    expect(terminal.turns[0].join('').length).toBeLessThanOrEqual(1000 + 2500 + 1000);
    await terminal.runAll();
    expect(terminal.parsed.length).toBe(77_700);
  });
});

describe('pacedWriter in the page', () => {
  it('takes its later turns from messages it posts to itself, in order, whatever else is posted', async () => {
    // A terminal that parses each write in a task of its own, as xterm does.
    const parsed: string[] = [];
    const write = (piece: string, done: () => void) =>
      setTimeout(() => {
        parsed.push(piece);
        done();
      }, 0);
    // Every turn is over at once: each slice after the first waits for a later turn.
    let clock = 0;
    const writer = pacedWriter(write, { slice: 2, turnMs: 1, now: () => (clock += 5) });
    let finished = false;
    writer.write('abcdefghij', () => (finished = true));
    window.postMessage('something else', '*');
    await vi.waitFor(() => expect(finished).toBe(true));
    expect(parsed).toEqual(['ab', 'cd', 'ef', 'gh', 'ij']);
  });
});
