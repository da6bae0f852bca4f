import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startEventBridge } from '../stores/eventBridge';
import { EARLY_HANDOVER_CHARACTERS, flushTerminalOutput, showOutputIn } from './outputFlow';
import { RELEASE_GAP_MS, resetReleaseMemory } from '../lib/releaseMemory';
import { memoryTransport } from './transport';
import { createAgentStore, type AgentStoreHook } from '../stores/agentStore';
import { followOutput } from '../stores/followOutput';
import { outputEnd } from '../stores/outputBuffer';
import { entryOf } from '../lib/copyOnWrite';

/** A terminal whose parse confirmations the test hands out. */
function heldTerminal() {
  const written: string[] = [];
  const pending: Array<() => void> = [];
  return {
    written,
    write(data: string, done?: () => void) {
      written.push(data);
      if (done) pending.push(done);
    },
    parse() {
      for (const done of pending.splice(0)) done();
    },
  };
}

async function acknowledgements(): Promise<Array<Record<string, number>>> {
  await Promise.resolve();
  return memoryTransport.callsOf('acknowledge_output').map((call) => call.args.characters as Record<string, number>);
}

let store: AgentStoreHook;
let stop: () => void;

beforeEach(async () => {
  memoryTransport.answer('acknowledge_output', () => null);
  store = createAgentStore();
  stop = startEventBridge(store);
  await vi.waitFor(() => expect(memoryTransport.listenerCount('shell-output')).toBe(1));
});

afterEach(() => stop());

describe('terminal output', () => {
  it('reaches the store once per frame, one chunk per session, with consistent sequence numbers', () => {
    const updates: string[][] = [];
    const follow = followOutput(
      store,
      (state) => entryOf(state.conversationBuffers, 'a'),
      (update) => {
        updates.push([...update.chunks]);
      },
    );
    let changes = 0;
    const unsubscribe = store.subscribe(() => changes++);
    memoryTransport.emit('agent-output', { agent_id: 'a', data: 'one ' });
    memoryTransport.emit('agent-output', { agent_id: 'b', data: 'other' });
    memoryTransport.emit('run-output', { agent_id: 'r1', data: 'run' });
    memoryTransport.emit('agent-output', { agent_id: 'a', data: 'two' });
    expect(changes).toBe(0);
    flushTerminalOutput();
    expect(changes).toBe(1);
    memoryTransport.emit('agent-output', { agent_id: 'a', data: 'three' });
    flushTerminalOutput();
    unsubscribe();
    follow();

    const state = store.getState();
    expect(state.conversationBuffers.a.chunks).toEqual(['one two', 'three']);
    expect(outputEnd(state.conversationBuffers.a)).toBe(2);
    expect(state.conversationBuffers.b.chunks).toEqual(['other']);
    expect(state.runOutputBuffers.r1.chunks).toEqual(['run']);
    expect(updates).toEqual([['one two'], ['three']]);
  });

  it('is acknowledged in UTF-16 code units once stored, shell output once counted', async () => {
    memoryTransport.emit('agent-output', { agent_id: 'a', data: 'h\u00e9\u{1F600}' });
    memoryTransport.emit('agent-output', { agent_id: 'a', data: 'xy' });
    memoryTransport.emit('run-output', { agent_id: 'r1', data: 'ab' });
    memoryTransport.emit('shell-output', { agent_id: 's1', data: 'xyz' });
    memoryTransport.emit('agent-output', { agent_id: 5, data: 'malformed' });
    expect(await acknowledgements()).toEqual([]);
    flushTerminalOutput();
    expect(await acknowledgements()).toEqual([{ a: 6, r1: 2, s1: 3 }]);
  });

  it('is acknowledged for a terminal on screen only once that terminal has parsed it', async () => {
    const terminal = heldTerminal();
    const release = showOutputIn('a', terminal);
    memoryTransport.emit('agent-output', { agent_id: 'a', data: 'abc' });
    memoryTransport.emit('agent-output', { agent_id: 'b', data: 'off screen' });
    flushTerminalOutput();
    expect(await acknowledgements()).toEqual([{ b: 10 }]);
    terminal.parse();
    expect((await acknowledgements()).at(-1)).toEqual({ a: 3 });

    // A terminal that goes away before parsing never confirms: its share is acknowledged then,
    // and a late confirmation is not counted twice.
    memoryTransport.emit('agent-output', { agent_id: 'a', data: 'de' });
    flushTerminalOutput();
    release();
    terminal.parse();
    expect((await acknowledgements()).slice(2)).toEqual([{ a: 2 }]);
  });

  it('is acknowledged at once, before anything that taking it queued for later', async () => {
    // The page's renders after a store change, and xterm's parse of the output that came next in
    // the same task, run later: the core's next output must not wait for them.
    const count = () => memoryTransport.callsOf('acknowledge_output').length;
    const seen: number[] = [];
    const unsubscribe = store.subscribe(() => queueMicrotask(() => seen.push(count())));
    memoryTransport.emit('agent-output', { agent_id: 'b', data: 'off screen' });
    flushTerminalOutput();
    await Promise.resolve();
    unsubscribe();
    expect(seen).toEqual([1]);

    const terminal = heldTerminal();
    const release = showOutputIn('a', terminal);
    memoryTransport.emit('agent-output', { agent_id: 'a', data: 'abc' });
    flushTerminalOutput();
    terminal.parse();
    expect(memoryTransport.callsOf('acknowledge_output').map((call) => call.args.characters)).toEqual([
      { b: 10 },
      { a: 3 },
    ]);
    release();
  });

  it('is handed on before the frame once a flood has filled the early hand-over size', async () => {
    const piece = 'x'.repeat(EARLY_HANDOVER_CHARACTERS / 4);
    let changes = 0;
    const unsubscribe = store.subscribe(() => changes++);
    for (let index = 0; index < 3; index++) memoryTransport.emit('agent-output', { agent_id: 'a', data: piece });
    memoryTransport.emit('shell-output', { agent_id: 's1', data: piece });
    // The events of one delivery go together: nothing is handed on in its midst.
    expect(changes).toBe(0);
    await Promise.resolve();
    expect(await acknowledgements()).toEqual([{ a: piece.length * 3, s1: piece.length }]);
    expect(changes).toBe(1);
    // Less than that waits for the frame.
    memoryTransport.emit('agent-output', { agent_id: 'a', data: 'tail' });
    await Promise.resolve();
    expect(await acknowledgements()).toHaveLength(1);
    flushTerminalOutput();
    expect((await acknowledgements()).at(-1)).toEqual({ a: 4 });
    unsubscribe();
    expect(store.getState().conversationBuffers.a.chunks).toEqual([piece.repeat(3), 'tail']);
  });

  it('is still acknowledged after the page stopped listening', async () => {
    memoryTransport.emit('agent-output', { agent_id: 'a', data: 'late' });
    stop();
    expect(store.getState().conversationBuffers).toEqual({});
    expect(await acknowledgements()).toEqual([{ a: 4 }]);
  });
});

describe('the memory that output leaves behind', () => {
  afterEach(() => {
    resetReleaseMemory();
    delete window.__vornReleaseMemory;
    vi.useRealTimers();
  });

  it('is left to the script engine: a flood never asks for a collection, which would stall the page', () => {
    // The release is a full collection on the page's main thread (100 ms and more with a large
    // heap): asked for during a flood it would fall into the user's typing or another agent's echo.
    // The engine's own young collections take the output's garbage as it comes.
    vi.useFakeTimers({ now: 0 });
    resetReleaseMemory();
    const asked: number[] = [];
    window.__vornReleaseMemory = () => asked.push(Date.now());
    // 128 MiB of output in pieces of a quarter of a mebibyte, all of it taken, over a few minutes.
    const piece = 'x'.repeat(256 * 1024);
    for (let index = 0; index < 512; index++) {
      memoryTransport.emit('agent-output', { agent_id: 'a', data: piece });
      flushTerminalOutput();
      vi.advanceTimersByTime(RELEASE_GAP_MS / 64);
    }
    vi.advanceTimersByTime(RELEASE_GAP_MS * 2);
    expect(asked).toEqual([]);
  });
});
