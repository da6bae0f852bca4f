// Prints the figures of terminal output in the real program (not a test; nothing is asserted):
//   - keystroke round trip page -> core -> pty -> echo -> page, idle, p99;
//   - during a 50 MB burst of one agent shown in the conversation terminal: another agent's key
//     echo p99 and get_agents p99; afterwards whether the terminal shows the burst's last lines;
//   - core -> page delivery of a burst of an agent whose terminal is off screen (it parses the
//     output all the same, and acknowledges it once parsed) against xterm.js parsing the same text
//     in the same page,
//     in alternating pairs (VORN_BENCH_DELIVERY_MB, 20 by default; VORN_BENCH_PAIRS, 5), with the
//     CPU time per MB of the program and its WebKit processes during the delivery; the same, in
//     alternation, in the bare page's terminal variant (lib/bare_pages.sh), whose ratio is the goal;
//   - endless output (VORN_BENCH_ENDLESS_SECONDS, 180 by default): growth of the resident memory
//     of the program and its WebKit processes, from a start taken once that memory has settled;
//     beside it the same of the bare page's terminal variant, shown, fed its own lines as long.
// The agents are the fake claude (tests/support/fake_bin) in echo mode. Run through measure.sh's
// environment: xvfb-run and a session bus (flow_bench.sh).
import path from 'node:path';
import { launchApp, repositoryRoot, residentKiB, sleep, waitFor } from './lib/vorn.mjs';
import {
  allowLongScripts,
  figure,
  installRoundTrips,
  launchBareTerminal,
  loadAverage,
  median,
  p99,
  processName,
  programProcesses,
  programResidentKiB,
  settledReading,
  spread,
  totalCpuTicks,
} from './lib/bench.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');
const burstBytes = 50 * 1000 * 1000;
const endlessSeconds = Number(process.env.VORN_BENCH_ENDLESS_SECONDS ?? 180);
const deliveryBytes = Number(process.env.VORN_BENCH_DELIVERY_MB ?? 20) * 1000 * 1000;
// The resident memory of the program and its WebKit processes once it has settled: at least ten
// seconds, then until it moves by less than 2 MiB in five (the page gives memory back a few seconds
// after output stops, WebKit's allocator as it goes), at most a minute in all.
const settledResidentKiB = (pid) => settledReading(() => programResidentKiB(pid), (kib) => kib, 2048);

// Starts endless output with start() once the memory of the process tree of pid has settled, and
// follows it for endlessSeconds: the settled start, the peak (sampled each second) in all and by
// process, and the growth at every 30 s.
async function endlessGrowth(pid, start) {
  const residents = () => programProcesses(pid).map((each) => [each, residentKiB(each)]);
  const baseline = await settledResidentKiB(pid);
  const before = new Map(residents());
  const peaks = new Map(before);
  // Named while they run: the figure is printed once they are gone.
  const names = new Map([...before.keys()].map((each) => [each, each === pid ? 'program' : `${processName(each)} ${each}`]));
  let peak = baseline;
  await start();
  const started = Date.now();
  const timeline = [];
  while (Date.now() < started + endlessSeconds * 1000) {
    // One reading of the processes gives both the total and each one's peak.
    const now = residents();
    const total = now.reduce((sum, [, kib]) => sum + kib, 0);
    peak = Math.max(peak, total);
    if (Date.now() - started >= timeline.length * 30_000) timeline.push(`${((total - baseline) / 1024).toFixed(0)}`);
    for (const [each, kib] of now) peaks.set(each, Math.max(peaks.get(each) ?? 0, kib));
    await sleep(1000);
  }
  return { baseline, before, peaks, names, peak, timeline, load: loadAverage() };
}

// Run in the page: resolves once a flood started by start() has arrived through listen(listener)
// (which resolves with a function that stops listening), with the ms from its first line to the
// piece with FLOOD-DONE and the characters that arrived; the pieces are kept in window.__delivered.
const deliveryScript = `(listen, start) => new Promise((resolve) => {
  const pieces = [];
  let started = 0;
  let tail = '';
  let unlisten = null;
  listen((data) => {
    if (!started) {
      if (!data.includes('flood line')) return;
      started = performance.now();
    }
    pieces.push(data);
    const end = tail + data;
    tail = end.slice(-64);
    if (!/FLOOD-DONE \\d+\\r*\\n/.test(end)) return;
    const elapsed = performance.now() - started;
    unlisten?.();
    window.__delivered = pieces;
    resolve({ elapsed, characters: pieces.reduce((sum, piece) => sum + piece.length, 0) });
  }).then((stop) => {
    unlisten = stop;
    start();
  });
})`;
// Run in the page: a Terminal of the given class, not on screen, parses the delivered pieces, one
// write per piece; resolves with the ms to the last write's callback and the characters.
const parseScript = `async (Terminal) => {
  const terminal = new Terminal({ cols: 120, rows: 40, scrollback: 5000 });
  const pieces = window.__delivered;
  const started = performance.now();
  await new Promise((resolve) => pieces.forEach((piece, index) => terminal.write(piece, index === pieces.length - 1 ? resolve : undefined)));
  const elapsed = performance.now() - started;
  terminal.dispose();
  window.__delivered = null;
  return { elapsed, characters: pieces.reduce((sum, piece) => sum + piece.length, 0) };
}`;
const pairs = Number(process.env.VORN_BENCH_PAIRS ?? 5);

console.log(`load average at the start: ${loadAverage()}`);
let endless = null;
const app = await launchApp({ name: 'flow-bench', env: { PATH: `${fakeBin}:${process.env.PATH}`, FAKE_AGENT_MODE: 'echo' } });
try {
  await app.waitForPage();
  await allowLongScripts(app);
  const idleStartKiB = await settledResidentKiB(app.pid());
  const spawn = async (name) => (await app.invoke('spawn_agent', { workspace: null, instruction: '', name })).value;
  const flooder = await spawn('Flooder');
  const echoer = await spawn('Echoer');
  // Round trips are timed inside the page: write_pty, then the echo's arrival as agent-output.
  await installRoundTrips(app);
  const roundTrip = (key) => app.execAsync('window.__roundTrip(arguments[0], arguments[1]).then(done)', echoer.id, key);
  const timed = (cmd) => app.execAsync('window.__timed(arguments[0], {}).then(done)', cmd);
  const screen = () =>
    app.exec('const t = window.__xterm_serialize_addons?.[arguments[0]]; return t ? t.serialize().slice(-8000) : "";', flooder.id);

  // Idle round trips, once the echoing agent has started (its start is not a round trip).
  await roundTrip('warm-up');
  const idle = [];
  for (let key = 0; key < 100; key++) idle.push(await roundTrip(`idle${key}`));
  figure('keystroke round trip page -> core -> pty -> echo -> page, idle, p99', '< 10 ms', `${p99(idle).toFixed(1)} ms`);

  // The burst, shown in the conversation terminal.
  await app.exec('document.querySelector(arguments[0]).click()', `[data-agent-id="${flooder.id}"]`);
  await waitFor(async () => (await screen()).includes('READY'), { what: 'the flooder on screen' });
  await app.invoke('write_pty', { agentId: flooder.id, data: `flood-bytes ${burstBytes}\r` });
  const echoes = [];
  const listings = [];
  let key = 0;
  while (!/FLOOD-DONE \d+/.test(await screen())) {
    echoes.push(await roundTrip(`burst${key++}`));
    listings.push(await timed('get_agents'));
  }
  console.log(`burst done (load average ${loadAverage()})`);
  figure('during a 50 MB burst: another agent\'s key echo p99 / get_agents p99', '< 20 ms / < 50 ms',
    `${p99(echoes).toFixed(1)} ms / ${p99(listings).toFixed(1)} ms (${echoes.length} samples)`);
  // The lines the burst ends with, as the program printed them, against the terminal's screen.
  const count = Number(/FLOOD-DONE (\d+)/.exec(await screen())[1]);
  const expected = [];
  for (let line = Math.max(0, count - 20); line < count; line++) {
    expected.push(`flood line ${String(line).padStart(8, '0')} 0123456789abcdefghijklmnopqrstuvwxyz`);
  }
  const shown = (await screen()).includes(expected.join('\r\n')) ? 'equal' : 'different';
  figure('50 MB through the conversation terminal: the last lines shown', 'equal', shown);

  // Delivery against xterm's parse of the same text, in the same page. The flooder is off screen
  // (the echoing agent is selected); its terminal parses the output while it is not shown and
  // acknowledges it once parsed. The page keeps the text as it arrived. Then a Terminal that is not on
  // screen parses exactly that text, one write per arrived piece, timed to the last write's
  // callback. xterm is taken from the page's own loaded module. The bare page's terminal variant
  // does the same with its own bridge and a plain terminal moved off screen, in alternating pairs.
  await app.exec('document.querySelector(arguments[0]).click()', `[data-agent-id="${echoer.id}"]`);
  await app.execAsync(
    `const [id] = arguments;
     window.__delivery = (bytes) => (${deliveryScript})(
       (listener) => window.__VORN__.listen('agent-output', (payload) => { if (payload.agent_id === id) listener(payload.data); }),
       () => window.__VORN__.invoke('write_pty', { agentId: id, data: 'flood-bytes ' + bytes + '\\r' }));
     window.__parse = async () => {
       // The page's xterm chunk: preloaded by a link when it was loaded, else named in the main script.
       const chunk = /\\/xterm-[^/"]*\\.js$/;
       let url = [...document.querySelectorAll('link[href]')].map((link) => link.href).find((href) => chunk.test(href));
       if (!url) {
         const main = document.querySelector('script[type=module][src]').src;
         const name = /xterm-[^/"]*\\.js/.exec(await (await fetch(main)).text())[0];
         url = new URL(name, main).href;
       }
       const loaded = Object.values(await import(url)).find((module) => typeof module?.Terminal === 'function');
       return (${parseScript})(loaded.Terminal);
     };
     done(true);`,
    flooder.id,
  );
  const bare = await launchBareTerminal('flow-bench-bare');
  try {
    if (bare) {
      await allowLongScripts(bare);
      await bare.execAsync(
        `window.__delivery = (bytes) => {
           // Off screen, as the program's flooding terminal is.
           const box = document.getElementById('terminal');
           box.style.cssText = 'position:fixed;left:-10000px;top:0;visibility:hidden';
           return (${deliveryScript})((listener) => Promise.resolve(window.__listenOutput(listener)),
             () => window.native.invoke('flood', { bytes })).finally(() => { box.style.cssText = ''; });
         };
         window.__parse = () => (${parseScript})(window.Terminal);
         done(true);`,
      );
    }
    const pairOf = async (target) => {
      const cpuBefore = totalCpuTicks(target.pid());
      const delivery = await target.execAsync('window.__delivery(arguments[0]).then(done)', deliveryBytes);
      const cpuPerMB = ((totalCpuTicks(target.pid()) - cpuBefore) * 10) / (delivery.characters / 1e6);
      const parse = await target.execAsync('window.__parse().then(done, (error) => done({ error: String(error) }))');
      if (parse.error) throw new Error(`xterm could not parse in the page: ${parse.error}`);
      const delivered = delivery.characters / 1e6 / (delivery.elapsed / 1000);
      const parsed = parse.characters / 1e6 / (parse.elapsed / 1000);
      return { delivered, parsed, ratio: delivered / parsed, cpuPerMB, load: loadAverage() };
    };
    const vorn = [];
    const plain = [];
    for (let pair = 0; pair < pairs; pair++) {
      // Alternating which goes first, so that neither always pays the other's leftovers.
      const order = bare ? (pair % 2 === 0 ? [app, bare] : [bare, app]) : [app];
      for (const target of order) {
        const result = await pairOf(target);
        (target === app ? vorn : plain).push(result);
        console.log(
          `pair ${pair + 1}, ${target === app ? 'program  ' : 'bare page'}: delivery ${result.delivered.toFixed(1)} MB/s, ` +
            `xterm parse ${result.parsed.toFixed(1)} MB/s, ratio ${result.ratio.toFixed(2)}x, CPU ${result.cpuPerMB.toFixed(0)} ms/MB ` +
            `(load average ${result.load})`,
        );
      }
    }
    const summary = (results) =>
      `${median(results.map((r) => r.delivered)).toFixed(1)} MB/s vs parse ${median(results.map((r) => r.parsed)).toFixed(1)} MB/s, ` +
      `ratio ${median(results.map((r) => r.ratio)).toFixed(2)}x (${spread(results.map((r) => r.ratio), 2)}), ` +
      `CPU ${median(results.map((r) => r.cpuPerMB)).toFixed(0)} ms/MB`;
    const ratio = median(vorn.map((r) => r.ratio));
    if (plain.length > 0) {
      const bareRatio = median(plain.map((r) => r.ratio));
      figure(`core -> page delivery / xterm.js parsing the same bytes in the same page, median of ${pairs} alternated pairs, vs the bare page's`,
        ">= the bare page's ratio", `program ${summary(vorn)}; bare page ${summary(plain)}`, `${ratio.toFixed(2)}x vs ${bareRatio.toFixed(2)}x`);
    } else {
      figure(`core -> page delivery / xterm.js parsing the same bytes in the same page, median of ${pairs} pairs`,
        ">= the bare page's ratio", `program ${summary(vorn)}; no bare page`, `${ratio.toFixed(2)}x`);
    }
  } finally {
    await bare?.close();
  }

  // Endless output, shown in the conversation terminal: memory growth from a settled start.
  await app.exec('document.querySelector(arguments[0]).click()', `[data-agent-id="${flooder.id}"]`);
  await waitFor(async () => /FLOOD-DONE \d+/.test(await screen()), { what: 'the flooder on screen again' });
  endless = await endlessGrowth(app.pid(), () => app.invoke('write_pty', { agentId: flooder.id, data: `flood-for ${endlessSeconds}\r` }));
  endless.idleStartKiB = idleStartKiB;
} finally {
  await app.close();
}

// The same endless output in the bare page, shown, once the program is gone: its own lines for as
// long, as fast as its bridge and its terminal take them.
let bareEndless = null;
const bare = await launchBareTerminal('flow-bench-bare-endless');
if (bare) {
  try {
    await allowLongScripts(bare);
    // Its scrollback filled first, as the program's terminal is by the bursts before.
    await bare.execAsync('window.native.invoke("flood", { bytes: arguments[0] }).then(() => done(true))', 20_000_000);
    const flood = () => bare.exec('window.native.invoke("flood", { bytes: arguments[0] }); return true', 1000 * 1000 * 1000 * endlessSeconds);
    bareEndless = await endlessGrowth(bare.pid(), flood);
  } finally {
    await bare.close();
  }
}
if (endless) {
  const mib = (kib) => (kib / 1024).toFixed(0);
  const byProcess = (result) =>
    [...result.peaks].map(([pid, kib]) => `${result.names.get(pid) ?? pid} ${mib(result.before.get(pid) ?? 0)} -> ${mib(kib)} MiB`).join(', ');
  for (const [who, result] of [['', endless], [', bare page', bareEndless]]) {
    if (!result) continue;
    console.log(`endless output${who}: peak resident memory by process: ${byProcess(result)}`);
    console.log(`endless output${who}: growth every 30 s: ${result.timeline.join(', ')} MiB`);
  }
  const bareText = bareEndless
    ? `bare page ${mib(bareEndless.peak - bareEndless.baseline)} MiB (settled start ${mib(bareEndless.baseline)} MiB, peak ${mib(bareEndless.peak)} MiB; load ${bareEndless.load})`
    : 'no bare page';
  figure(`endless output for ${endlessSeconds} s: growth of program + WebKit processes' resident memory from a settled start`, '< 100 MB',
    `${mib(endless.peak - endless.baseline)} MiB (settled start ${mib(endless.baseline)} MiB, ` +
      `idle before any output ${mib(endless.idleStartKiB)} MiB, peak ${mib(endless.peak)} MiB; load ${endless.load}); ${bareText}`);
}
console.log(`load average at the end: ${loadAverage()}`);
