// "Restart to update" with an agent spawned a few seconds before (well inside the autosave period):
// the status bar's restart goes the close flow's way, asks "Save and Restart", saves the session,
// installs the update and starts the program again in place, and the new version resumes the agent
// in its worktree. The program is this build packaged and installed (tests/e2e/lib/update_package.mjs);
// the agent program is the fake one of tests/support/fake_bin. Screenshots go to
// tests/e2e/artifacts/restart-update-*.png.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { makeRepository } from './lib/git.mjs';
import { holdsVersion, installAndServeUpdate, isAlive, processesOf, readText } from './lib/update_package.mjs';
import { isolatedFolders, launchApp, repositoryRoot, slow, waitFor } from './lib/vorn.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');

describe('restart to update', () => {
  const folders = isolatedFolders('restart-update');
  const repository = path.join(folders.root, 'shop');
  const record = path.join(folders.root, 'agent-record.json');
  const sessionFile = path.join(folders.data, 'vorn', 'session.json');
  let update;

  before(async () => {
    update = await installAndServeUpdate(folders);
    makeRepository(repository, folders.env);
  });

  after(() => {
    update?.server.close();
    for (const pid of processesOf(update.installedProgram)) process.kill(pid, 'SIGKILL');
    if (!process.env.VORN_E2E_KEEP) folders.remove();
  });

  test('keeps an agent spawned seconds before: saved, then resumed in its worktree by the new version', { timeout: slow * 4 }, async () => {
    const env = { ...update.updateEnv, PATH: `${fakeBin}:${process.env.PATH}`, FAKE_AGENT_MODE: 'echo', FAKE_AGENT_RECORD: record };
    const app = await launchApp({ name: 'restart-update', folders, program: update.installedProgram, env });
    try {
      await app.waitForPage();
      const pid = app.pid();
      await app.clickText('[role="menubar"] [role="menuitem"]', 'Help');
      await app.clickText('[role="menu"] [role="menuitem"]', 'Check for Updates');
      await waitFor(async () => (await app.text('[role="contentinfo"] [role="status"]')) === 'Update ready — will install on restart', {
        timeout: slow,
        what: 'the update to be ready',
      });
      // The restart is offered once the update has waited a day: the page's clock is moved on.
      await app.exec('const real = Date.now.bind(Date); Date.now = () => real() + 25 * 3600 * 1000;');

      await app.listen('agent-output');
      const spawned = await app.invoke('spawn_agent', { workspace: repository, instruction: '', name: 'Fresh Agent' });
      assert.equal(spawned.ok, true, String(spawned.value));
      const agent = spawned.value;
      await app.waitForEvent('agent-output', { timeout: slow, where: (e) => e.agent_id === agent.id && e.data.includes('READY') });
      const before = JSON.parse(readText(record));
      assert.equal(before.cwd, agent.worktree_path);

      await app.clickText('[role="contentinfo"] button', 'Restart to update');
      await waitFor(async () => (await app.text('[role="dialog"]'))?.includes('1 agent is still running'), {
        timeout: slow,
        what: 'the restart question',
      });
      await app.screenshot('restart-update-question');
      // The program is replaced in place: the click may not be answered.
      await app.clickText('[role="dialog"] button', 'Save and Restart').catch(() => {});

      // The session was saved with the agent before the restart.
      const saved = await waitFor(() => JSON.parse(readText(sessionFile) ?? 'null')?.agents?.find((entry) => entry.info.id === agent.id), {
        timeout: slow,
        what: 'the agent in the saved session',
      });
      assert.equal(saved.info.worktree_path, agent.worktree_path);
      assert.match(saved.terminal_buffer.join(''), /READY/);
      // The new version runs in the same process and starts the agent's program again in its worktree.
      await waitFor(() => holdsVersion(update.installedProgram, update.newVersion), { timeout: slow, what: 'the update to be installed' });
      const resumed = await waitFor(() => {
        const now = JSON.parse(readText(record) ?? 'null');
        return now && now.pid !== before.pid ? now : null;
      }, { timeout: slow, what: 'the agent program to start again' });
      assert.equal(resumed.cwd, agent.worktree_path);
      assert.equal(isAlive(pid), true);
      assert.ok(fs.existsSync(agent.worktree_path));
      assert.ok(!isAlive(before.pid), 'the first program of the agent was stopped');
    } finally {
      await app.close();
    }
  });
});
