// Prints the figures of terminal output in the real program (not a test; nothing is asserted):
//   - keystroke round trip page -> core -> pty -> echo -> page, idle, p99;
//   - during a 50 MB burst of one agent shown in the conversation terminal: another agent's key
//     echo p99 and get_agents p99; afterwards whether the terminal shows the burst's last lines;
//   - endless output (VORN_BENCH_ENDLESS_SECONDS, 180 by default): growth of the resident memory
//     of the program and its WebKit processes.
// The agents are the fake claude (tests/support/fake_bin) in echo mode. Run through measure.sh's
// environment: xvfb-run and a session bus (flow_bench.sh).
import fs from 'node:fs';
import path from 'node:path';
import { childProcesses, launchApp, repositoryRoot, waitFor } from './lib/vorn.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');
const burstBytes = 50 * 1000 * 1000;
const endlessSeconds = Number(process.env.VORN_BENCH_ENDLESS_SECONDS ?? 180);

function residentKiB(pid) {
  try {
    return Number(/^VmRSS:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
  } catch {
    return 0;
  }
}
const totalResidentKiB = (pid) => residentKiB(pid) + childProcesses(pid).reduce((sum, child) => sum + residentKiB(child), 0);
const p99 = (values) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * 0.99))];
const figure = (name, goal, measured, ratio = '-') => console.log(`FIGURE|${name}|${goal}|${measured}|${ratio}`);

const app = await launchApp({ name: 'flow-bench', env: { PATH: `${fakeBin}:${process.env.PATH}`, FAKE_AGENT_MODE: 'echo' } });
try {
  await app.waitForPage();
  const spawn = async (name) => (await app.invoke('spawn_agent', { workspace: null, instruction: '', name })).value;
  const flooder = await spawn('Flooder');
  const echoer = await spawn('Echoer');
  // Round trips are timed inside the page: write_pty, then the echo's arrival as agent-output.
  await app.execAsync(
    `const [id] = arguments;
     window.__echo = { text: '', waiters: [] };
     window.__VORN__.listen('agent-output', (payload) => {
       if (payload.agent_id !== id) return;
       window.__echo.text += payload.data;
       for (const waiter of [...window.__echo.waiters]) waiter();
     });
     window.__roundTrip = (key) => new Promise((resolve) => {
       const started = performance.now();
       const check = () => {
         if (!window.__echo.text.includes('got:' + key)) return;
         window.__echo.waiters = window.__echo.waiters.filter((w) => w !== check);
         resolve(performance.now() - started);
       };
       window.__echo.waiters.push(check);
       window.__VORN__.invoke('write_pty', { agentId: id, data: key + '\\r' });
     });
     window.__timed = async (cmd, args) => { const started = performance.now(); await window.__VORN__.invoke(cmd, args); return performance.now() - started; };
     done(true);`,
    echoer.id,
  );
  const roundTrip = (key) => app.execAsync('window.__roundTrip(arguments[0]).then(done)', key);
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
  figure('during a 50 MB burst: another agent\'s key echo p99 / get_agents p99', '< 50 ms / < 100 ms',
    `${p99(echoes).toFixed(1)} ms / ${p99(listings).toFixed(1)} ms (${echoes.length} samples)`);
  // The lines the burst ends with, as the program printed them, against the terminal's screen.
  const count = Number(/FLOOD-DONE (\d+)/.exec(await screen())[1]);
  const expected = [];
  for (let line = Math.max(0, count - 20); line < count; line++) {
    expected.push(`flood line ${String(line).padStart(8, '0')} 0123456789abcdefghijklmnopqrstuvwxyz`);
  }
  const shown = (await screen()).includes(expected.join('\r\n')) ? 'equal' : 'different';
  figure('50 MB through the conversation terminal: the last lines shown', 'equal', shown);

  // Endless output: memory growth.
  const baseline = totalResidentKiB(app.pid());
  let peak = baseline;
  await app.invoke('write_pty', { agentId: flooder.id, data: `flood-for ${endlessSeconds}\r` });
  const until = Date.now() + endlessSeconds * 1000;
  while (Date.now() < until) {
    peak = Math.max(peak, totalResidentKiB(app.pid()));
    await new Promise((resolve) => setTimeout(resolve, 1000));
  }
  figure(`endless output for ${endlessSeconds} s: growth of program + web process resident memory`, '< 150 MB',
    `${((peak - baseline) / 1024).toFixed(0)} MiB`);
  figure('core -> page delivery vs xterm.js parsing the same bytes in the same page', '>= 0.8x', 'not measured');
} finally {
  await app.close();
}
