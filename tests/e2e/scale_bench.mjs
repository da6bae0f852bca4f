// Prints the figures of the real program at scale (not a test; nothing is asserted). For 0, 10, 25
// and 50 agents (VORN_BENCH_SCALE_COUNTS), five of them printing 200 KB/s, each in a new program:
//   - PSS of the program and its WebKit processes while they print;
//   - get_agents p99, an idle agent's key echo p99 (page -> core -> pty -> echo -> page) and the
//     time from a click on an agent's row until its terminal shows it (p99), measured together for
//     VORN_BENCH_SCALE_SECONDS (30 by default);
//   - CPU of the program and its WebKit processes meanwhile (100% = one core);
//   - the PSS once the memory settled after every agent was removed, against the PSS before the
//     first was spawned.
// Then, in one more program: the idle PSS with one and with fifty idle agents, the memory each idle
// agent adds at 10 and at 50 agents to the program without agents, and the CPU of ten idle agents
// over 20 s. The agents are the fake claude (tests/support/fake_bin) in echo mode.
// Run through scale_bench.sh (xvfb-run and a session bus).
import path from 'node:path';
import { anonymousKiB, launchApp, repositoryRoot, sleep, waitFor } from './lib/vorn.mjs';
import {
  figure,
  installRoundTrips,
  loadAverage,
  mapsMesa,
  p99,
  privateKiB,
  processName,
  programProcesses,
  pssKiB,
  totalAnonymousKiB,
  totalCpuTicks,
  totalPrivateKiB,
  totalPssKiB,
} from './lib/bench.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');
const counts = (process.env.VORN_BENCH_SCALE_COUNTS ?? '0,10,25,50').split(',').map(Number);
const seconds = Number(process.env.VORN_BENCH_SCALE_SECONDS ?? 30);
const printers = 5;
const printRate = 200_000;

const mib = (kib) => (kib / 1024).toFixed(0);
// Clock ticks (1/100 s) of CPU over a wall time in ms, as percent of one core.
const percentOfACore = (ticks, elapsedMs) => (ticks * 10 * 100) / elapsedMs;
// Each process's PSS by name: the program, then its WebKit processes.
const pssByProcess = (pid) => programProcesses(pid).map((each) => `${each === pid ? 'program' : processName(each)} ${mib(pssKiB(each))}`).join(', ');
// Each process's PSS, its private part (which other programs on the machine do not change) and
// whether Mesa's OpenGL driver is loaded into it.
const memoryByProcess = (pid) =>
  programProcesses(pid)
    .map((each) => `${each === pid ? 'program' : processName(each)} ${mib(pssKiB(each))} (private ${mib(privateKiB(each))}${mapsMesa(each) ? ', Mesa loaded' : ''})`)
    .join(', ');
const ms = (value) => (value === undefined ? '-' : `${value.toFixed(1)} ms`);

async function withProgram(name, body) {
  const app = await launchApp({ name, env: { PATH: `${fakeBin}:${process.env.PATH}`, FAKE_AGENT_MODE: 'echo' } });
  try {
    await app.waitForPage();
    await installRoundTrips(app);
    return await body(app);
  } finally {
    await app.close();
  }
}

async function spawnAgents(app, count, from = 0) {
  const agents = [];
  for (let index = from; index < from + count; index++) {
    const spawned = await app.invoke('spawn_agent', { workspace: null, instruction: '', name: `Agent ${index}` });
    if (!spawned.ok) throw new Error(`spawn_agent failed: ${spawned.value}`);
    agents.push(spawned.value);
  }
  // Every agent has started once its echo comes back.
  for (const agent of agents) await roundTrip(app, agent.id, `started-${agent.id}`);
  return agents;
}

const roundTrip = (app, id, key) => app.execAsync('window.__roundTrip(arguments[0], arguments[1]).then(done)', id, key);
const timed = (app, cmd) => app.execAsync('window.__timed(arguments[0], {}).then(done)', cmd);
// The ms from a click on the agent's row until its conversation terminal is shown with the agent's
// output on its screen and a frame is drawn. Only the screen is read (a printing agent's whole
// scrollback as text takes a hundred milliseconds to make, which the user never waits for).
const switchTo = (app, id) =>
  app.execAsync(
    `const [id] = arguments;
     const started = performance.now();
     document.querySelector('[data-agent-id="' + id + '"]').click();
     const shown = () => {
       const terminal = window.__xterm_terminals?.[id];
       const box = document.querySelector('.dv-groupview:has(.dv-tab[data-panel-type="chat"]) .xterm')?.parentElement;
       return terminal !== undefined && box && getComputedStyle(box).visibility === 'visible' &&
         /READY|trickle line|got:/.test(terminal.serialize(0));
     };
     const look = () => (shown() ? requestAnimationFrame(() => done(performance.now() - started)) : requestAnimationFrame(look));
     look();`,
    id,
  );

async function settledPss(app) {
  await sleep(3000);
  return totalPssKiB(app.pid());
}
// Waits for the memory of removed agents to come back: the page asks for a release a few seconds
// after the last removal, and WebKit's allocator gives free pages back as it goes. At least ten
// seconds, then until it falls by less than 2 MiB in five, at most a minute in all.
async function settleAfterRemoval(app) {
  const end = Date.now() + 60_000;
  await sleep(10_000);
  for (let before = totalAnonymousKiB(app.pid()); Date.now() < end; ) {
    await sleep(5000);
    const now = totalAnonymousKiB(app.pid());
    if (before - now < 2048) return;
    before = now;
  }
}
// Each process's anonymous memory, which other programs on the machine do not change.
const anonymousByProcess = (pid) => programProcesses(pid).map((each) => `${each === pid ? 'program' : processName(each)} ${mib(anonymousKiB(each))}`).join(', ');

// The PSS and private memory of the program and its WebKit processes once they have settled (with
// settle: once the anonymous memory moves by less than 1 MiB in five seconds, at most a minute),
// with each process's share printed.
async function idleMemory(app, agents, { settle = false } = {}) {
  let pss = await settledPss(app);
  if (settle) {
    const end = Date.now() + 60_000;
    for (let before = totalAnonymousKiB(app.pid()); Date.now() < end; ) {
      await sleep(5000);
      const now = totalAnonymousKiB(app.pid());
      if (Math.abs(before - now) < 1024) break;
      before = now;
    }
    pss = totalPssKiB(app.pid());
  }
  console.log(`${agents} idle: PSS by process (MiB): ${memoryByProcess(app.pid())} (load average ${loadAverage()})`);
  return { pss, private: totalPrivateKiB(app.pid()), anonymous: totalAnonymousKiB(app.pid()) };
}

async function scaleRow(count) {
  return withProgram(`scale-${count}`, async (app) => {
    const startPss = await settledPss(app);
    const startAnonymous = totalAnonymousKiB(app.pid());
    console.log(`${count} agents: PSS at the start by process (MiB): ${pssByProcess(app.pid())}; anonymous ${anonymousByProcess(app.pid())}`);
    const agents = await spawnAgents(app, count);
    const printing = agents.slice(0, Math.min(printers, count));
    const idle = agents.slice(printing.length);
    for (const agent of printing) await app.invoke('write_pty', { agentId: agent.id, data: `trickle ${printRate} ${seconds + 10}\r` });
    await sleep(2000);

    const calls = [];
    const echoes = [];
    const switches = [];
    const cpuBefore = totalCpuTicks(app.pid());
    const started = Date.now();
    let peakPss = totalPssKiB(app.pid());
    for (let round = 0; Date.now() - started < seconds * 1000; round++) {
      calls.push(await timed(app, 'get_agents'));
      if (idle.length > 0) echoes.push(await roundTrip(app, idle[round % idle.length].id, `echo${round}`));
      if (agents.length > 0 && round % 5 === 0) {
        const agent = agents[(round / 5) % agents.length];
        const at = Date.now() - started;
        switches.push({ ms: await switchTo(app, agent.id), at, printing: printing.includes(agent) });
      }
      if (round % 20 === 0) peakPss = Math.max(peakPss, totalPssKiB(app.pid()));
      await sleep(50);
    }
    const cpu = percentOfACore(totalCpuTicks(app.pid()) - cpuBefore, Date.now() - started);

    for (const agent of agents) {
      const removed = await app.invoke('remove_agent', { agentId: agent.id });
      if (!removed.ok) throw new Error(`remove_agent failed: ${removed.value}`);
    }
    await settleAfterRemoval(app);
    const afterPss = totalPssKiB(app.pid());
    const afterAnonymous = totalAnonymousKiB(app.pid());
    console.log(`${count} agents: PSS after removal by process (MiB): ${pssByProcess(app.pid())}; anonymous ${anonymousByProcess(app.pid())}`);
    return {
      count,
      pss: peakPss,
      calls: p99(calls),
      echo: echoes.length ? p99(echoes) : undefined,
      switch: switches.length ? p99(switches.map((each) => each.ms)) : undefined,
      longestSwitch: switches.reduce((longest, each) => (longest && longest.ms >= each.ms ? longest : each), null),
      cpu,
      startPss,
      afterPss,
      startAnonymous,
      afterAnonymous,
    };
  });
}

console.log(`load average at the start: ${loadAverage()}`);
const rows = [];
for (const count of counts) {
  const row = await scaleRow(count);
  rows.push(row);
  const longest = row.longestSwitch;
  const what = longest ? `; longest switch ${ms(longest.ms)}, to a${longest.printing ? ' printing' : 'n idle'} agent ${(longest.at / 1000).toFixed(1)} s in` : '';
  console.log(`${count} agents done (load average ${loadAverage()})${what}`);
}
console.log();
console.log(`| agents (${printers} printing ${printRate / 1000} KB/s) | PSS | get_agents p99 | echo p99 | switch p99 | CPU | PSS after removal (start) |`);
console.log('|---|---|---|---|---|---|---|');
for (const row of rows) {
  console.log(`| ${row.count} | ${mib(row.pss)} MiB | ${ms(row.calls)} | ${ms(row.echo)} | ${ms(row.switch)} | ${row.cpu.toFixed(0)}% | ` +
    `${mib(row.afterPss)} MiB (${mib(row.startPss)} MiB) |`);
}
const largest = rows.at(-1);
if (largest) {
  figure(`${largest.count} agents, ${printers} printing ${printRate / 1000} KB/s: get_agents p99 / idle agent's echo p99`,
    '< 50 ms / < 20 ms', `${ms(largest.calls)} / ${ms(largest.echo)}`);
  figure(`memory after removing ${largest.count} agents, program + web process`, 'within 30 MiB of the start',
    `${mib(largest.afterPss - largest.startPss)} MiB (${mib(largest.startPss)} -> ${mib(largest.afterPss)} MiB PSS; anonymous ` +
      `${mib(largest.startAnonymous)} -> ${mib(largest.afterAnonymous)} MiB)`);
}

await withProgram('scale-idle', async (app) => {
  // The page's script engine collects what the start left some seconds after the page went idle
  // (measure.mjs): the program without agents, which every agent's share is taken from, is read
  // after that, as the idle memory figure is.
  await sleep(10_000);
  const none = await idleMemory(app, 0, { settle: true });
  const first = await spawnAgents(app, 1);
  const one = await idleMemory(app, 1);
  await spawnAgents(app, 9, 1);
  const ten = await idleMemory(app, 10, { settle: true });
  const cpuBefore = totalCpuTicks(app.pid());
  const started = Date.now();
  await sleep(20_000);
  const idleCpu = percentOfACore(totalCpuTicks(app.pid()) - cpuBefore, Date.now() - started);
  await spawnAgents(app, 40, 10);
  const fifty = await idleMemory(app, 50, { settle: true });
  figure('ten idle agents: CPU of the program + web process', '< 2%', `${idleCpu.toFixed(1)}%`);
  figure('idle PSS, program + WebKit processes, 1 / 50 idle agents', '-',
    `${mib(one.pss)} / ${mib(fifty.pss)} MiB (private ${mib(one.private)} / ${mib(fifty.private)} MiB, anonymous ` +
      `${mib(one.anonymous)} / ${mib(fifty.anonymous)} MiB, load ${loadAverage()})`);
  // What each idle agent adds to the program without agents, once the memory has settled.
  const perAgent = (sample, count) => ({
    pss: (sample.pss - none.pss) / count / 1024,
    private: (sample.private - none.private) / count / 1024,
    anonymous: (sample.anonymous - none.anonymous) / count / 1024,
  });
  const at10 = perAgent(ten, 10);
  const at50 = perAgent(fifty, 50);
  const shown = (each) => `${each.pss.toFixed(2)} MiB PSS (private ${each.private.toFixed(2)}, anonymous ${each.anonymous.toFixed(2)})`;
  figure('memory per idle agent, program + WebKit processes, at 10 / 50 idle agents', '< 1.5 MiB from 10 agents on',
    `${shown(at10)} / ${shown(at50)}; without agents ${mib(none.pss)} MiB PSS`);
  return first;
});
console.log(`load average at the end: ${loadAverage()}`);
