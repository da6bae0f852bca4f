// Prints the desktop program's figures (not a test; nothing is asserted):
//   - start to first paint: from the launcher starting the program to the page's
//     first-contentful-paint, with the page's navigation start and load end on the way;
//   - resident memory of the program and of its WebKit processes once the idle page has settled,
//     beside the bare page's terminal variant measured alone and read the same way
//     (lib/bare_pages.sh);
//   - the executable's size, as built and stripped.
// Run it through measure.sh, which provides the X server and the session bus.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { figure, launchBareTerminal, settledReading } from './lib/bench.mjs';
import { binary, launchApp, waitFor } from './lib/vorn.mjs';

const runs = Number(process.env.VORN_MEASURE_RUNS ?? 5);

// Resident set (shared libraries counted in full) and proportional set (shared pages divided
// among the processes that map them), in KiB.
function memoryKiB(pid) {
  const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  return { rss: Number(/^Rss:\s+(\d+)/m.exec(rollup)[1]), pss: Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]) };
}

function children(pid) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (parent !== pid) continue;
      const command = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0')[0];
      found.push({ pid: Number(entry), name: path.basename(command) });
    } catch {
      // The process ended meanwhile.
    }
  }
  return found;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;

/** Start to first paint of one run of a program, in ms after the launcher started it. */
async function firstPaint(app) {
  const paint = await waitFor(
    () => app.exec(`const fcp = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
                    // The load's end is 0 until the load event has finished.
                    return fcp && performance.timing.loadEventEnd > 0 && { origin: performance.timeOrigin, fcp: fcp.startTime,
                                    load: performance.timing.loadEventEnd - performance.timeOrigin };`),
    { what: 'the first paint', interval: 20 },
  );
  const started = Number(app.startedNs() / 1_000_000n);
  return {
    navigation: paint.origin - started,
    load: paint.origin + paint.load - started,
    paint: paint.origin + paint.fcp - started,
  };
}

const totalPss = (sample) => Object.values(sample).reduce((sum, one) => sum + one.pss, 0);
const sampleMemory = (pid) => {
  const sample = { program: memoryKiB(pid) };
  for (const child of children(pid)) sample[child.name] = memoryKiB(child.pid);
  return sample;
};

/**
 * Each process's memory (the program and its children) once it has settled: the page's script
 * engine collects what the start left a few seconds after the page went idle, so a page read as
 * soon as its size holds for a second would be read mid-start. Read once at least ten seconds have
 * passed and the processes' proportional memory together moved by less than 1 MiB over five, at
 * most a minute after the page was ready; the bare page is read the same way.
 */
const idleMemory = (app) => settledReading(() => sampleMemory(app.pid()), totalPss, 1024);

const prototype = process.env.VORN_PROTOTYPE_BINARY;
const startup = [];
const prototypeStartup = [];
const memory = [];
const bareMemory = [];
const loads = [];
// Vorn, the prototype and the bare page's terminal variant take turns, each measured alone, so
// that a change in the machine's load hits them alike.
for (let run = 0; run < runs; ++run) {
  const app = await launchApp({ name: `measure-${run}` });
  try {
    startup.push(await firstPaint(app));
    await app.waitForPage();
    memory.push(await idleMemory(app));
    loads.push(os.loadavg()[0]);
  } finally {
    await app.close();
  }
  const bareTerminal = await launchBareTerminal(`measure-bare-terminal-${run}`);
  if (bareTerminal) {
    try {
      bareMemory.push(await idleMemory(bareTerminal));
    } finally {
      await bareTerminal.close();
    }
  }
  if (!prototype) continue;
  const bare = await launchApp({ name: `measure-prototype-${run}`, program: prototype });
  try {
    prototypeStartup.push(await firstPaint(bare));
  } finally {
    await bare.close();
  }
}

console.log(`machine: ${os.cpus().length} cores, load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
console.log(`start to first paint (median of ${runs}, ms after the program started):`);
for (const key of ['navigation', 'load', 'paint']) {
  const values = startup.map((s) => Math.round(s[key]));
  console.log(`  ${key.padEnd(10)} ${median(values)}   (${values.join(', ')})`);
}
if (prototypeStartup.length > 0) {
  console.log('the bare prototype, the same steps:');
  for (const key of ['navigation', 'load', 'paint']) {
    const values = prototypeStartup.map((s) => Math.round(s[key]));
    console.log(`  ${key.padEnd(10)} ${median(values)}   (${values.join(', ')})`);
  }
}
const printMemory = (title, samples) => {
  console.log(title);
  for (const key of Object.keys(samples[0])) {
    const rss = median(samples.map((m) => m[key]?.rss ?? 0));
    const pss = median(samples.map((m) => m[key]?.pss ?? 0));
    console.log(`  ${key.padEnd(22)} ${mib(rss)}, ${mib(pss)}`);
  }
};
printMemory('memory when idle (median; resident, proportional):', memory);
if (bareMemory.length > 0) printMemory("the bare page's terminal variant, idle, measured alone (median; resident, proportional):", bareMemory);

const paintMs = median(startup.map((s) => s.paint));
if (prototypeStartup.length > 0) {
  const bareMs = median(prototypeStartup.map((s) => s.paint));
  console.log(`FIGURE|start to first paint vs the bare WebKitGTK prototype|<= 1.0x|${Math.round(paintMs)} ms vs ${Math.round(bareMs)} ms|${(paintMs / bareMs).toFixed(2)}x`);
} else {
  console.log(`FIGURE|start to first paint vs the bare WebKitGTK prototype|<= 1.0x|${Math.round(paintMs)} ms (no prototype)|-`);
}
const idlePss = median(memory.map(totalPss));
const load = `load ${median(loads).toFixed(1)}`;
if (bareMemory.length > 0) {
  const barePss = median(bareMemory.map(totalPss));
  figure('idle PSS, program + WebKit processes, vs the bare page measured alone', '<= 1.1x',
    `${mib(idlePss)} vs ${mib(barePss)} (median of ${runs}, each alone; ${load})`, `${(idlePss / barePss).toFixed(2)}x`);
} else {
  figure('idle PSS, program + WebKit processes, vs the bare page measured alone', '<= 1.1x', `${mib(idlePss)} (no bare page; ${load})`);
}

const stripped = path.join(os.tmpdir(), `vorn-stripped-${process.pid}`);
execFileSync('strip', ['-o', stripped, binary]);
console.log(`executable: ${mib(fs.statSync(binary).size / 1024)} as built, ${mib(fs.statSync(stripped).size / 1024)} stripped`);
fs.rmSync(stripped);
