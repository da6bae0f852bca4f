// What the benchmark programs of the real program share: process figures read from /proc (the
// program and its WebKit processes, the agents left out), percentiles, the figure lines that
// scripts/bench.sh gathers into its table, and round trips timed inside the page.
import fs from 'node:fs';
import os from 'node:os';
import { anonymousKiB, childProcesses, isWebKit, launchApp, residentKiB, sleep, waitFor } from './vorn.mjs';

function readProc(pid, file) {
  try {
    return fs.readFileSync(`/proc/${pid}/${file}`, 'utf8');
  } catch {
    return '';
  }
}

/** Proportional set size: each shared page counted by the share of the processes that map it. */
export function pssKiB(pid) {
  return Number(/^Pss:\s+(\d+)/m.exec(readProc(pid, 'smaps_rollup'))?.[1] ?? 0);
}

/**
 * Private memory (USS): pages no other process maps. Unlike the PSS it does not change with what
 * else runs on the machine (another WebKit program shares the libraries' pages, and so their cost).
 */
export function privateKiB(pid) {
  const rollup = readProc(pid, 'smaps_rollup');
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(rollup)?.[1] ?? 0);
  return field('Private_Clean') + field('Private_Dirty');
}

/** Whether Mesa's OpenGL driver (and with it LLVM) is loaded into the process. */
export const mapsMesa = (pid) => /_dri\.so|libLLVM/.test(readProc(pid, 'maps'));

/** CPU time (user + system) of a process in clock ticks (1/100 s). */
export function cpuTicks(pid) {
  const stat = readProc(pid, 'stat');
  if (!stat) return 0;
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

export const processName = (pid) => readProc(pid, 'comm').trim();
/** The program and its WebKit processes (its agents, also its children, are left out). */
export const programProcesses = (pid) => [pid, ...childProcesses(pid).filter(isWebKit)];
export const totalCpuTicks = (pid) => programProcesses(pid).reduce((sum, each) => sum + cpuTicks(each), 0);
export const programResidentKiB = (pid) => programProcesses(pid).reduce((sum, each) => sum + residentKiB(each), 0);
export const totalResidentKiB = (pid) => residentKiB(pid) + childProcesses(pid).reduce((sum, child) => sum + residentKiB(child), 0);
export const totalPssKiB = (pid) => programProcesses(pid).reduce((sum, each) => sum + pssKiB(each), 0);
export const totalPrivateKiB = (pid) => programProcesses(pid).reduce((sum, each) => sum + privateKiB(each), 0);
/**
 * The anonymous memory of the program and its WebKit processes: what they allocated (and the
 * library pages they wrote to), which, unlike the PSS or private size, does not change with the
 * other WebKit programs running on the machine.
 */
export const totalAnonymousKiB = (pid) => programProcesses(pid).reduce((sum, each) => sum + anonymousKiB(each), 0);

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
export const spread = (values, digits = 1) => `${Math.min(...values).toFixed(digits)}-${Math.max(...values).toFixed(digits)}`;
export const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * q))];
export const p99 = (values) => quantile(values, 0.99);
export const figure = (name, goal, measured, ratio = '-') => console.log(`FIGURE|${name}|${goal}|${measured}|${ratio}`);
/**
 * A reading of memory once it has settled: taken ten seconds on, then every five seconds until
 * `size` of a reading moves by less than `tolerance` KiB from the one before, at most a minute in
 * all; answers the last reading.
 */
export async function settledReading(read, size, tolerance) {
  const end = Date.now() + 60_000;
  await sleep(10_000);
  let reading = read();
  while (Date.now() < end) {
    await sleep(5000);
    const next = read();
    const moved = Math.abs(size(next) - size(reading));
    reading = next;
    if (moved < tolerance) break;
  }
  return reading;
}
export const loadAverage = () => os.loadavg().map((value) => value.toFixed(1)).join(' ');

/**
 * Installs in the page: __roundTrip(id, key), resolving with the ms from write_pty of key to the
 * echo "got:key" arriving as agent-output of that agent (the fake agent's echo mode), and
 * __timed(cmd, args), resolving with the ms a command takes. Each round trip begins as a typed key
 * does in the page, with a key going down (one that means nothing to any shortcut: the page only
 * notes that the user is at work) before its text is sent, so that the page's own deferred work
 * treats it as it treats typing.
 */
export function installRoundTrips(app) {
  return app.execAsync(
    `window.__echo = { texts: new Map(), waiters: [] };
     window.__VORN__.listen('agent-output', (payload) => {
       const texts = window.__echo.texts;
       if (!texts.has(payload.agent_id)) return;
       texts.set(payload.agent_id, (texts.get(payload.agent_id) + payload.data).slice(-4096));
       for (const waiter of [...window.__echo.waiters]) waiter();
     });
     window.__roundTrip = (id, key) => new Promise((resolve) => {
       if (!window.__echo.texts.has(id)) window.__echo.texts.set(id, '');
       const started = performance.now();
       const check = () => {
         if (!window.__echo.texts.get(id).includes('got:' + key)) return;
         window.__echo.waiters = window.__echo.waiters.filter((w) => w !== check);
         resolve(performance.now() - started);
       };
       window.__echo.waiters.push(check);
       window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Unidentified' }));
       window.__VORN__.invoke('write_pty', { agentId: id, data: key + '\\r' });
     });
     window.__timed = async (cmd, args) => { const started = performance.now(); await window.__VORN__.invoke(cmd, args); return performance.now() - started; };
     done(true);`,
  );
}

/**
 * Starts the bare page's terminal variant (lib/bare_pages.sh) with the WebKit environment the
 * program sets for itself, once its terminal is open; null when it was not built.
 */
export async function launchBareTerminal(name) {
  const program = process.env.VORN_BARE_TERMINAL_BINARY;
  if (!program) return null;
  const env = Object.fromEntries((process.env.VORN_BARE_TERMINAL_ENV ?? '').split(' ').filter(Boolean).map((word) => word.split('=')));
  const bare = await launchApp({ name, program, env, args: ['--no-tray'] });
  try {
    await waitFor(() => bare.exec('return window.__ready === true'), { what: "the bare page's terminal" });
  } catch (error) {
    await bare.close();
    throw error;
  }
  return bare;
}

/** Lets the page's scripts run for up to ten minutes: a delivery on a busy machine may take minutes. */
export const allowLongScripts = (app) => app.wd('POST', app.session('/timeouts'), { script: 600_000 });
