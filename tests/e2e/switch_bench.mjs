// Prints the figures of switching agents in the real program (not a test; nothing is asserted):
// with VORN_BENCH_AGENTS agents (50 by default), each with a few thousand lines of output,
// VORN_BENCH_PRINTERS of them (5 by default) printing about 200 KB/s, every agent is selected by a click on its row, in sidebar order,
// VORN_BENCH_ROUNDS times (2 by default). A switch lasts from the click until the conversation
// terminal shows the agent (registered, visible, and a frame drawn). Printed: p50 and p99 of all
// switches and of those to printing agents, the longest, and the resident memory of the program
// and its WebKit processes per agent, right after the switches and once the terminals of agents
// that stayed quiet and unseen for a minute are kept as text (VORN_BENCH_QUIET_SECONDS, 80); then
// one more round of switches, to agents whose terminals are now built again from that text.
// The agents are the fake claude (tests/support/fake_bin) in echo mode. Run through
// switch_bench.sh: xvfb-run and a session bus.
import path from 'node:path';
import { figure, loadAverage, programResidentKiB, quantile } from './lib/bench.mjs';
import { launchApp, repositoryRoot, waitFor } from './lib/vorn.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');
const agentCount = Number(process.env.VORN_BENCH_AGENTS ?? 50);
const rounds = Number(process.env.VORN_BENCH_ROUNDS ?? 2);
const printers = Math.min(Number(process.env.VORN_BENCH_PRINTERS ?? 5), agentCount);
const quietSeconds = Number(process.env.VORN_BENCH_QUIET_SECONDS ?? 80);

const app = await launchApp({ name: 'switch-bench', env: { PATH: `${fakeBin}:${process.env.PATH}`, FAKE_AGENT_MODE: 'echo' } });
try {
  await app.waitForPage();
  const pid = app.pid();
  const baseKiB = programResidentKiB(pid);
  const agents = [];
  for (let index = 0; index < agentCount; index++) {
    const spawned = await app.invoke('spawn_agent', { workspace: null, instruction: '', name: `Bench ${index + 1}` });
    if (!spawned.ok) throw new Error(`spawn ${index + 1}: ${spawned.value}`);
    agents.push(spawned.value.id);
  }
  await app.listen('agent-output');
  // Every agent prints about 3,000 lines first, so each terminal has a screen and scrollback.
  for (const id of agents) await app.invoke('write_pty', { agentId: id, data: 'flood-bytes 200000\n' });
  await waitFor(async () => {
    const done = new Set((await app.events('agent-output')).filter((e) => e.data.includes('FLOOD-DONE')).map((e) => e.agent_id));
    return agents.every((id) => done.has(id));
  }, { timeout: 600_000, what: 'every agent\'s first output' });
  // From now on output is not recorded: the printers' stream would fill the page's memory.
  await app.exec('window.__e2eEvents = []; window.__e2eEvents.push = () => 0;');
  const printing = new Set(agents.slice(0, printers));
  for (const id of printing) await app.invoke('write_pty', { agentId: id, data: 'trickle 200000 600\n' });

  // One switch to each agent, in sidebar order: the ms from the click until its terminal is shown.
  const switchRound = async () => {
    const round = [];
    for (const id of agents) {
      const ms = await app.execAsync(
        `const [id] = arguments;
         const row = document.querySelector('[data-agent-id="' + id + '"]');
         const start = performance.now();
         row.click();
         const shown = () => {
           const terminal = window.__xterm_terminals?.[id];
           const box = document.querySelector('.dv-groupview:has(.dv-tab[data-panel-type="chat"]) .xterm')?.parentElement;
           return terminal !== undefined && box && getComputedStyle(box).visibility === 'visible';
         };
         const look = () => (shown() ? requestAnimationFrame(() => done(performance.now() - start)) : requestAnimationFrame(look));
         look();`,
        id,
      );
      round.push({ id, ms, printing: printing.has(id) });
    }
    return round;
  };
  const switches = [];
  for (let round = 0; round < rounds; round++) switches.push(...(await switchRound()));
  const all = switches.map((s) => s.ms);
  const toPrinters = switches.filter((s) => s.printing).map((s) => s.ms);
  const perAgentMiB = () => ((programResidentKiB(pid) - baseKiB) / agentCount / 1024).toFixed(2);
  const afterSwitches = perAgentMiB();
  await new Promise((resolve) => setTimeout(resolve, quietSeconds * 1000));
  const afterQuiet = perAgentMiB();
  // Once more, now that the terminals of the quiet agents are kept as text and built again when
  // selected.
  const afterQuietSwitches = (await switchRound()).filter((s) => !s.printing).map((s) => s.ms);
  console.log(`switches: ${all.length}, load average ${loadAverage()}`);
  figure(`agent switch p50, ${agentCount} agents (${printers} printing)`, '-', `${quantile(all, 0.5).toFixed(1)} ms`);
  figure(`agent switch p99, ${agentCount} agents (${printers} printing)`, '< 100 ms', `${quantile(all, 0.99).toFixed(1)} ms`);
  if (toPrinters.length) figure('agent switch p99, to a printing agent', '< 100 ms', `${quantile(toPrinters, 0.99).toFixed(1)} ms`);
  const longest = (times) => `${Math.max(...times).toFixed(1)} ms (switch ${times.indexOf(Math.max(...times)) + 1} of ${times.length})`;
  figure('agent switch, longest', '-', longest(all));
  figure(`agent switch p50 / p99 to a quiet agent, after ${quietSeconds} s quiet`, '< 100 ms p99',
    `${quantile(afterQuietSwitches, 0.5).toFixed(1)} ms / ${quantile(afterQuietSwitches, 0.99).toFixed(1)} ms; p90 ` +
      `${quantile(afterQuietSwitches, 0.9).toFixed(1)} ms; longest ${longest(afterQuietSwitches)}`);
  figure(`resident memory per agent (program + web), ${agentCount} agents, after the switches`, '-', `${afterSwitches} MiB`);
  figure(`resident memory per agent (program + web), after ${quietSeconds} s quiet`, '< 5 MB per idle agent', `${afterQuiet} MiB`);
} finally {
  await app.close();
}
