import { describe, expect, it } from 'vitest';
import { MAX_OUTPUT_CHARACTERS, MAX_OUTPUT_CHUNKS } from '../lib/agentUtils';
import { appendChunks, outputEnd, readNewChunks, type OutputBuffer } from './outputBuffer';
import { createAgentStore } from './agentStore';
import { followOutput } from './followOutput';
import { entryOf } from '../lib/copyOnWrite';
import type { NewChunks } from './outputBuffer';

function numbered(from: number, count: number): string[] {
  return Array.from({ length: count }, (_, index) => String(from + index));
}

describe('appendChunks', () => {
  it('keeps the last 5,000 chunks and counts the dropped ones in start', () => {
    let buffer: OutputBuffer | undefined;
    for (const chunk of numbered(0, MAX_OUTPUT_CHUNKS + 1)) buffer = appendChunks(buffer, [chunk]);
    expect(buffer!.chunks).toHaveLength(MAX_OUTPUT_CHUNKS);
    expect(buffer!.chunks[0]).toBe('1');
    expect(buffer!.start).toBe(1);
    expect(outputEnd(buffer)).toBe(MAX_OUTPUT_CHUNKS + 1);
  });

  it('drops from the added chunks too when one batch exceeds the cap', () => {
    const buffer = appendChunks(appendChunks(undefined, ['a', 'b']), numbered(0, MAX_OUTPUT_CHUNKS + 3));
    expect(buffer.chunks[0]).toBe('3');
    expect(buffer.chunks.at(-1)).toBe(String(MAX_OUTPUT_CHUNKS + 2));
    expect(buffer.start).toBe(5);
  });

  it('drops the oldest chunks beyond the character cap but always keeps the newest', () => {
    const half = 'x'.repeat(MAX_OUTPUT_CHARACTERS / 2);
    let buffer = appendChunks(undefined, ['a', half]);
    buffer = appendChunks(buffer, [half]);
    expect(buffer.chunks.length).toBe(2);
    expect(buffer.start).toBe(1);
    buffer = appendChunks(buffer, ['y']);
    expect(buffer.start).toBe(2);
    expect(buffer.chunks.at(-1)).toBe('y');
    expect(outputEnd(buffer)).toBe(4);
    const huge = 'z'.repeat(MAX_OUTPUT_CHARACTERS + 1);
    const replaced = appendChunks(buffer, [huge]);
    expect(replaced.start).toBe(4);
    expect(replaced.chunks.length).toBe(1);
  });

  // Output arrives as chunks of any size, from a key's echo to a frame's worth of a flood: what is
  // kept is always the newest whole chunks, within both caps, and the sequence numbers stay exact.
  it.each<[string, number, number]>([
    ['many small chunks', 20_000, 10],
    ['chunks of a merged read', 40, 256 * 1024],
    ['a few huge chunks', 5, 900_000],
    ['chunks larger than the character cap', 3, MAX_OUTPUT_CHARACTERS + 7],
  ])('keeps the newest whole chunks within both caps: %s', (_name, count, size) => {
    let buffer: OutputBuffer | undefined;
    const appended: string[] = [];
    for (let index = 0; index < count; index++) {
      const chunk = String(index).padEnd(size, '.');
      appended.push(chunk);
      buffer = appendChunks(buffer, [chunk]);
    }
    const kept = buffer!.chunks;
    const characters = kept.reduce((sum, chunk) => sum + chunk.length, 0);
    expect(kept).toEqual(appended.slice(buffer!.start));
    expect(outputEnd(buffer)).toBe(count);
    expect(buffer!.characters).toBe(characters);
    expect(kept.length).toBeLessThanOrEqual(MAX_OUTPUT_CHUNKS);
    // Within the character cap, or the newest chunk alone when it is larger by itself.
    if (kept.length > 1) expect(characters).toBeLessThanOrEqual(MAX_OUTPUT_CHARACTERS);
    // Nothing more was dropped than the caps ask: the chunk before the first kept one did not fit.
    if (buffer!.start > 0 && kept.length < MAX_OUTPUT_CHUNKS) {
      expect(characters + appended[buffer!.start - 1].length).toBeGreaterThan(MAX_OUTPUT_CHARACTERS);
    }
  });

  it('never changes the old buffer', () => {
    const old = appendChunks(undefined, ['a']);
    appendChunks(old, ['b']);
    expect(old.chunks).toEqual(['a']);
  });
});

describe('readNewChunks', () => {
  const buffer: OutputBuffer = { chunks: ['c', 'd', 'e'], start: 2 };
  it.each<[string, number, Partial<NewChunks>]>([
    ['from the start, with lost chunks', 0, { chunks: ['c', 'd', 'e'], next: 5, skipped: 2, restarted: false }],
    ['the rest after a partial write', 3, { chunks: ['d', 'e'], next: 5, skipped: 0, restarted: false }],
    ['nothing when up to date', 5, { chunks: [], next: 5, skipped: 0, restarted: false }],
    ['everything after a replacement', 9, { chunks: ['c', 'd', 'e'], next: 5, restarted: true }],
  ])('%s', (_name, written, expected) => {
    expect(readNewChunks(buffer, written)).toMatchObject(expected);
  });

  it('reads a missing buffer as empty', () => {
    expect(readNewChunks(undefined, 0)).toMatchObject({ chunks: [], next: 0, restarted: false });
  });
});

describe('followOutput', () => {
  it('writes every chunk exactly once, across the cap, until stopped', () => {
    const store = createAgentStore();
    store.getState().appendOutputChunks('a', ['x', 'y']);
    const written: string[] = [];
    const stop = followOutput(
      store,
      (state) => entryOf(state.conversationBuffers, 'a'),
      (update) => {
        written.push(...update.chunks);
      },
    );
    store.getState().appendOutput('a', 'z');
    store.getState().setAgentTitle('a', 'unrelated change');
    store.getState().appendOutputChunks('a', numbered(0, MAX_OUTPUT_CHUNKS));
    store.getState().appendOutput('b', 'other agent');
    stop();
    store.getState().appendOutput('a', 'after stop');
    expect(written).toEqual(['x', 'y', 'z', ...numbered(0, MAX_OUTPUT_CHUNKS)]);
  });

  it('reports a restart when the buffer was forgotten and refilled', () => {
    const store = createAgentStore();
    store.getState().appendOutputChunks('a', ['1', '2', '3']);
    const updates: NewChunks[] = [];
    followOutput(
      store,
      (state) => entryOf(state.conversationBuffers, 'a'),
      (update) => updates.push(update),
    );
    store.getState().onAgentRemoved('a');
    store.getState().appendOutput('a', 'fresh');
    expect(updates.map((update) => [update.chunks, update.restarted])).toEqual([
      [['1', '2', '3'], false],
      [[], true],
      [['fresh'], false],
    ]);
  });
});
