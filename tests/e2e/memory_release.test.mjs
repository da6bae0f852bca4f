// The memory of removed agents comes back. JavaScriptCore collects its heap as the page allocates,
// so once the page is idle, what it let go may stay for good: after several agents printed for a
// while (which raises the heap size at which the next full collection comes), the terminals of
// removed agents used to stay in the web process indefinitely. The page now asks the web process
// extension for a collection a few seconds after it disposed terminals. A weak reference to each
// removed agent's terminal shows when it is collected; the agent that stays keeps its terminal.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import { installRoundTrips } from './lib/bench.mjs';
import { anonymousKiB, childProcesses, isWebKit, launchApp, repositoryRoot, residentKiB, slow, waitFor } from './lib/vorn.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');
const agentCount = 8;
const printers = 4;
const printSeconds = 15;

/** The resident memory of the program's largest WebKit process (the web process), in MiB. */
const webProcessMiB = (app) => Math.max(...childProcesses(app.pid()).filter(isWebKit).map(residentKiB)) / 1024;
/** The anonymous memory of the web process (the largest WebKit process), in MiB. */
const webProcessAnonymousMiB = (app) => {
  const webProcess = childProcesses(app.pid()).filter(isWebKit).sort((a, b) => residentKiB(b) - residentKiB(a))[0];
  return anonymousKiB(webProcess) / 1024;
};

test('the terminals of removed agents are collected once the page is idle', { timeout: slow * 6 }, async () => {
  const app = await launchApp({ name: 'memory-release', env: { PATH: `${fakeBin}:${process.env.PATH}`, FAKE_AGENT_MODE: 'echo' } });
  try {
    await app.waitForPage();
    assert.equal(await app.exec('return typeof window.__vornReleaseMemory'), 'function', 'the web process extension is loaded');
    const startMiB = webProcessMiB(app);
    const agents = [];
    for (let index = 0; index < agentCount; index++) {
      const spawned = await app.invoke('spawn_agent', { workspace: null, instruction: '', name: `Agent ${index + 1}` });
      assert.equal(spawned.ok, true, String(spawned.value));
      agents.push(spawned.value.id);
    }
    // Which agents have printed a marker, read from their output as it comes (the output itself is
    // not recorded: the page would hold all of it).
    await app.exec(
      `window.__marked = {};
       const tails = {};
       window.__VORN__.listen('agent-output', ({ agent_id, data }) => {
         const text = (tails[agent_id] ?? '') + data;
         for (const marker of ['FLOOD-DONE', 'TRICKLE-DONE']) if (text.includes(marker)) (window.__marked[marker] ??= {})[agent_id] = true;
         tails[agent_id] = text.slice(-16);
       });`,
    );
    const allMarked = (marker, ids) => async () => {
      const marked = (await app.exec('return window.__marked[arguments[0]] ?? {}', marker)) ?? {};
      return ids.every((id) => marked[id]);
    };
    for (const id of agents) await app.invoke('write_pty', { agentId: id, data: 'flood-bytes 200000\n' });
    await waitFor(allMarked('FLOOD-DONE', agents), { timeout: slow * 2, what: "every agent's first output" });

    // Each agent is shown once (its conversation terminal is registered while shown) and a weak
    // reference to its terminal is kept; the last one shown is the one that stays.
    await app.exec('window.__terminals = {};');
    for (const id of agents) {
      await app.click(`[data-agent-id="${id}"]`);
      await waitFor(() => app.exec('return Boolean(window.__xterm_terminals?.[arguments[0]])', id), { what: `the terminal of ${id}` });
      await app.exec('window.__terminals[arguments[0]] = new WeakRef(window.__xterm_terminals[arguments[0]]);', id);
    }
    const kept = agents.at(-1);
    const removed = agents.slice(0, -1);

    const printing = agents.slice(0, printers);
    for (const id of printing) await app.invoke('write_pty', { agentId: id, data: `trickle 200000 ${printSeconds}\n` });
    await waitFor(allMarked('TRICKLE-DONE', printing), { timeout: slow * 2, what: 'the printing agents to end' });
    const fullMiB = webProcessMiB(app);

    for (const id of removed) {
      const answer = await app.invoke('remove_agent', { agentId: id });
      assert.equal(answer.ok, true, String(answer.value));
    }
    const collected = () =>
      app.exec('return Object.entries(window.__terminals).filter(([, terminal]) => !terminal.deref()).map(([id]) => id)');
    await waitFor(async () => (await collected()).length === removed.length, {
      timeout: slow,
      interval: 500,
      what: 'the removed agents\' terminals to be collected',
    });
    assert.deepEqual((await collected()).sort(), [...removed].sort());
    console.log(`web process: ${startMiB.toFixed(0)} MiB at the start, ${fullMiB.toFixed(0)} MiB with ${agentCount} agents, ` +
      `${webProcessMiB(app).toFixed(0)} MiB after ${removed.length} were removed`);

    // The agent that stays still shows what it prints.
    await app.invoke('write_pty', { agentId: kept, data: 'still here\n' });
    await waitFor(() => app.exec('return window.__xterm_terminals?.[arguments[0]]?.serialize().includes("got:still here")', kept), {
      what: 'the kept agent\'s echo in its terminal',
    });
  } finally {
    await app.close();
  }
});

// A garbage collection alone left much of what many agents took in the web process: the compiled
// code of the page's scripts keeps objects of the disposed terminals alive, and so do WebKit's
// caches. Of forty removed agents some 25 to 35 MiB stayed; with both dropped, less than 10.
test('the memory of many removed agents comes back to near where it started', { timeout: slow * 4 }, async () => {
  const manyAgents = 40;
  const allowedMiB = 15;
  const app = await launchApp({ name: 'memory-return', env: { PATH: `${fakeBin}:${process.env.PATH}`, FAKE_AGENT_MODE: 'echo' } });
  try {
    await app.waitForPage();
    await installRoundTrips(app);
    const roundTrip = (id, key) => app.execAsync('window.__roundTrip(arguments[0], arguments[1]).then(done)', id, key);
    // The start: one agent that stays, shown (the terminal's code is loaded and has run).
    const first = await app.invoke('spawn_agent', { workspace: null, instruction: '', name: 'Agent 0' });
    assert.equal(first.ok, true, String(first.value));
    await roundTrip(first.value.id, 'first');
    await app.click(`[data-agent-id="${first.value.id}"]`);
    await waitFor(() => app.exec('return window.__xterm_terminals?.[arguments[0]]?.serialize().includes("got:first")', first.value.id), {
      what: 'the first agent\'s terminal',
    });
    const startMiB = webProcessAnonymousMiB(app);
    const agents = [];
    for (let index = 1; index <= manyAgents; index++) {
      const spawned = await app.invoke('spawn_agent', { workspace: null, instruction: '', name: `Agent ${index + 1}` });
      assert.equal(spawned.ok, true, String(spawned.value));
      agents.push(spawned.value.id);
    }
    // Every agent has a terminal in the page once its output arrived.
    for (const id of agents) await roundTrip(id, `hello-${id}`);
    const fullMiB = webProcessAnonymousMiB(app);
    for (const id of agents) {
      const answer = await app.invoke('remove_agent', { agentId: id });
      assert.equal(answer.ok, true, String(answer.value));
    }
    let lastMiB = fullMiB;
    await waitFor(
      () => {
        lastMiB = webProcessAnonymousMiB(app);
        return lastMiB - startMiB < allowedMiB;
      },
      { timeout: slow, interval: 1000, what: `the web process's memory to come back within ${allowedMiB} MiB of the start` },
    ).catch((error) => {
      throw new Error(`${error.message}: ${startMiB.toFixed(0)} MiB at the start, ${fullMiB.toFixed(0)} MiB with ` +
        `${manyAgents} agents, ${lastMiB.toFixed(0)} MiB after they were removed`);
    });
    console.log(`web process anonymous memory: ${startMiB.toFixed(0)} MiB at the start, ${fullMiB.toFixed(0)} MiB with ` +
      `${manyAgents} agents, ${lastMiB.toFixed(0)} MiB after they were removed`);
  } finally {
    await app.close();
  }
});
