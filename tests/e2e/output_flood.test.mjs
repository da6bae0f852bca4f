// An agent that prints without pause for 20 s, shown in the conversation terminal, while another
// agent echoes typed keys: the program keeps answering, the other agent's echoes arrive during the
// flood, the memory of the program and its web process stays bounded, and once the flood is over
// the terminal shows its last line (nothing was dropped on the way). The agents are the fake
// claude of tests/support/fake_bin in echo mode; the line "flood-for 20" starts the flood.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { childProcesses, launchApp, repositoryRoot, slow, waitFor } from './lib/vorn.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');
const floodSeconds = 20;
// Generous, so a loaded machine's slower page never fails it: without flow control the output
// piles up by gigabytes within these 20 s.
const memoryGrowthLimitKiB = 1024 * 1024;
// The program itself holds no output once the page has it: its own growth stays small whatever
// the page's pace (a batch kept after delivery grew it by the whole flood, hundreds of MiB).
const programGrowthLimitKiB = 128 * 1024;

function residentKiB(pid) {
  try {
    return Number(/^VmRSS:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
  } catch {
    return 0;
  }
}

/** The program's resident memory plus that of its WebKit processes. */
function totalResidentKiB(pid) {
  return residentKiB(pid) + childProcesses(pid).reduce((sum, child) => sum + residentKiB(child), 0);
}

test('a flooding agent neither stalls the program nor another agent, and loses nothing', { timeout: slow * 6 }, async () => {
  const app = await launchApp({
    name: 'output-flood',
    env: { PATH: `${fakeBin}:${process.env.PATH}`, FAKE_AGENT_MODE: 'echo' },
  });
  try {
    await app.waitForPage();
    const spawn = async (name) => {
      const spawned = await app.invoke('spawn_agent', { workspace: null, instruction: '', name });
      assert.equal(spawned.ok, true, String(spawned.value));
      return spawned.value;
    };
    const flooder = await spawn('Flooder');
    const echoer = await spawn('Echoer');
    // Only the echoing agent's output is recorded in the page: the flood would fill its memory.
    await app.execAsync(
      `window.__echoes = '';
       window.__VORN__.listen('agent-output', (payload) => {
         if (payload.agent_id === arguments[0]) window.__echoes += payload.data;
       }).then(() => done(true));`,
      echoer.id,
    );
    const echoes = () => app.exec('return window.__echoes');
    const screen = () =>
      app.exec('const t = window.__xterm_serialize_addons?.[arguments[0]]; return t ? t.serialize().slice(-4000) : "";', flooder.id);

    await app.exec('document.querySelector(arguments[0]).click()', `[data-agent-id="${flooder.id}"]`);
    await waitFor(async () => (await screen()).includes('READY'), { timeout: slow, what: 'the flooder\'s READY' });
    const baseline = totalResidentKiB(app.pid());
    const programBaseline = residentKiB(app.pid());

    const typed = await app.invoke('write_pty', { agentId: flooder.id, data: `flood-for ${floodSeconds}\r` });
    assert.equal(typed.ok, true, String(typed.value));
    await waitFor(async () => (await screen()).includes('flood line'), { timeout: slow, what: 'the flood to start' });

    // During the flood: keys typed into the other agent echo, and the program answers commands.
    let peakKiB = baseline;
    let programPeakKiB = programBaseline;
    const sample = () => {
      peakKiB = Math.max(peakKiB, totalResidentKiB(app.pid()));
      programPeakKiB = Math.max(programPeakKiB, residentKiB(app.pid()));
    };
    let echoesDuringFlood = 0;
    for (let key = 0; key < 5; key++) {
      const sent = await app.invoke('write_pty', { agentId: echoer.id, data: `key ${key}\r` });
      assert.equal(sent.ok, true, String(sent.value));
      await waitFor(async () => (await echoes()).includes(`got:key ${key}`), { timeout: slow, what: `the echo of key ${key}` });
      const agents = await app.invoke('get_agents', {});
      assert.equal(agents.ok, true, String(agents.value));
      assert.equal(agents.value.length, 2);
      sample();
      if (!(await screen()).includes('FLOOD-DONE')) echoesDuringFlood++;
    }
    // The first echo cannot have waited for a 20-second flood to end.
    assert.ok(echoesDuringFlood > 0, 'every echo came only after the flood');

    // After the flood the terminal shows its last line.
    await waitFor(
      async () => {
        sample();
        return /FLOOD-DONE \d+/.test(await screen());
      },
      { timeout: slow * 4, interval: 500, what: 'the flood\'s last line on screen' },
    );
    const count = Number(/FLOOD-DONE (\d+)/.exec(await screen())[1]);
    // The line before it is the flood's last numbered line: nothing was lost at the end.
    assert.match(await screen(), new RegExp(`flood line ${String(count - 1).padStart(8, '0')} `));
    await app.screenshot('output-flood-done');
    assert.ok(
      peakKiB - baseline < memoryGrowthLimitKiB,
      `memory grew by ${Math.round((peakKiB - baseline) / 1024)} MiB during the flood`,
    );
    assert.ok(
      programPeakKiB - programBaseline < programGrowthLimitKiB,
      `the program's own memory grew by ${Math.round((programPeakKiB - programBaseline) / 1024)} MiB during the flood`,
    );
  } finally {
    await app.close();
  }
});
