// An agent program that cannot do its work and ends with a failure status: the page shows the
// "Agent crashed" bar with how it ended, not "Agent finished".
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import { launchApp, repositoryRoot, slow, waitFor } from './lib/vorn.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');

test('an agent program that exits with status 127 shows the crashed bar', { timeout: slow * 3 }, async () => {
  const app = await launchApp({
    name: 'agent-crash',
    env: {
      PATH: `${fakeBin}:${process.env.PATH}`,
      FAKE_AGENT_MODE: 'exit',
      FAKE_AGENT_PRINT: 'claude: cannot start\r\n',
      FAKE_AGENT_EXIT: '127',
    },
  });
  try {
    await app.waitForPage();
    await app.listen('agent-state-changed');
    const spawned = await app.invoke('spawn_agent', { workspace: null, instruction: '', name: 'Crashing Agent' });
    assert.equal(spawned.ok, true, String(spawned.value));
    const agent = spawned.value;
    const ended = await app.waitForEvent('agent-state-changed', {
      timeout: slow,
      where: (payload) => payload.id === agent.id,
    });
    assert.deepEqual(ended.state, { type: 'Error', message: 'exited with status 127' });

    const row = `[data-agent-id="${agent.id}"]`;
    const text = (css) => app.exec('const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', css);
    await waitFor(async () => (await text(row)) !== null, { timeout: slow, what: 'the agent\'s row' });
    const found = await app.wd('POST', app.session('/element'), { using: 'css selector', value: row });
    await app.wd('POST', app.session(`/element/${Object.values(found)[0]}/click`), {});
    const bar = () =>
      app.exec(`return [...document.querySelectorAll('[role="status"]')].map((e) => e.textContent)
        .find((content) => content.startsWith('Agent ')) ?? null;`);
    await waitFor(async () => (await bar())?.includes('Agent crashed'), { timeout: slow, what: 'the crashed bar' });
    assert.match(await bar(), /^Agent crashed: exited with status 127/);
    await app.screenshot('agent-crashed');
  } finally {
    await app.close();
  }
});
