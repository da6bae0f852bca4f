// An agent's road through the real program: spawn_agent from the page starts the (fake) claude
// program, its output reaches the page as agent-output, typing reaches it, and remove_agent ends
// it and deletes its scratch folder.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { launchApp, repositoryRoot, slow } from './lib/vorn.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');

test('a spawned agent streams its output to the page and is removed with its folder', { timeout: slow * 3 }, async () => {
  const app = await launchApp({
    name: 'agent-lifecycle',
    env: { PATH: `${fakeBin}:${process.env.PATH}`, FAKE_AGENT_MODE: 'echo' },
  });
  try {
    await app.waitForPage();
    await app.listen('agent-output');
    await app.listen('agent-removed');

    const spawned = await app.invoke('spawn_agent', { workspace: null, instruction: '', name: 'E2E Agent' });
    assert.equal(spawned.ok, true, String(spawned.value));
    const agent = spawned.value;
    assert.equal(agent.name, 'E2E Agent');
    assert.equal(agent.state.type, 'Init');
    // Free agents' scratch folders live in the per-user runtime folder.
    const folder = path.join(app.folders.runtime, 'vorn', `vorn-free-${agent.id}`);
    assert.equal(agent.worktree_path, folder);
    assert.ok(fs.existsSync(folder));

    const outputOf = async () => (await app.events('agent-output'))
      .filter((payload) => payload.agent_id === agent.id)
      .map((payload) => payload.data)
      .join('');
    await app.waitForEvent('agent-output', {
      timeout: slow,
      where: (payload) => payload.agent_id === agent.id && payload.data.includes('READY'),
    });

    const typed = await app.invoke('write_pty', { agentId: agent.id, data: 'hello\n' });
    assert.equal(typed.ok, true, String(typed.value));
    const start = Date.now();
    while (!(await outputOf()).includes('got:hello')) {
      assert.ok(Date.now() - start < slow, `no echo in ${await outputOf()}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }

    const removed = await app.invoke('remove_agent', { agentId: agent.id });
    assert.equal(removed.ok, true, String(removed.value));
    assert.deepEqual(await app.waitForEvent('agent-removed'), { agent_id: agent.id });
    assert.equal(fs.existsSync(folder), false);
    assert.deepEqual((await app.invoke('get_agents', {})).value, []);
  } finally {
    await app.close();
  }
});
