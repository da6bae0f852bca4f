// What the page sends to the core: every command the command client calls with the argument keys
// it can send, and every framework operation the transport's helpers call. The core's test
// command_contract (core/commands/command_contract_test.cpp) runs this file with
// VORN_PAGE_CALLS set to a file name, reads what it writes there and checks it against the
// core's command table and its table of granted framework operations.
import { writeFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { backendApi } from './backendApi';
import * as transport from './transport';

const { memoryTransport } = transport;

// Given for every parameter, so that each method sends every key it can: an object serves as a
// text, a number, a list and the terminal size alike, and is never left out as undefined.
const anyValue = { cols: 1, rows: 1 };
const parameters = Array.from({ length: 12 }, () => anyValue);

// Transport exports that take a command or event name rather than calling one of their own.
const notCallers = new Set(['invokeRaw', 'listenRaw', 'memoryTransport']);

type Called = Record<string, string[]>;

async function callsOf(callers: Array<[string, unknown]>): Promise<Map<string, Called>> {
  const byCaller = new Map<string, Called>();
  for (const [name, caller] of callers) {
    if (typeof caller !== 'function') continue;
    memoryTransport.reset();
    // Only the calls it makes count: its answer, or a failure of the stand-in host, does not.
    await Promise.allSettled([
      Promise.resolve().then(() => (caller as (...values: unknown[]) => unknown)(...parameters)),
    ]);
    const called: Called = {};
    for (const call of memoryTransport.calls) called[call.command] = Object.keys(call.args).sort();
    byCaller.set(name, called);
  }
  return byCaller;
}

function merged(byCaller: Map<string, Called>): Called {
  const all: Called = {};
  for (const called of byCaller.values()) {
    for (const [command, keys] of Object.entries(called))
      all[command] = [...new Set([...(all[command] ?? []), ...keys])].sort();
  }
  return all;
}

describe('the calls the page makes', () => {
  it('are one command per method of the command client, and framework operations from the transport', async () => {
    const commandCalls = await callsOf(Object.entries(backendApi));
    for (const [method, called] of commandCalls) {
      expect(Object.keys(called), method).toHaveLength(1);
      expect(Object.keys(called)[0].startsWith('plugin:'), method).toBe(false);
    }
    const transportCalls = await callsOf(Object.entries(transport).filter(([name]) => !notCallers.has(name)));
    const frameworkOperations = merged(transportCalls);
    for (const operation of Object.keys(frameworkOperations)) expect(operation.startsWith('plugin:')).toBe(true);
    expect(Object.keys(frameworkOperations).length).toBeGreaterThan(0);

    const target = process.env.VORN_PAGE_CALLS;
    if (target) writeFileSync(target, JSON.stringify({ commands: merged(commandCalls), frameworkOperations }));
  });
});
