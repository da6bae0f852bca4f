// Project runs and the review pipeline in the real program: an agent's project has a "dev" script
// that starts a loopback HTTP server; the Run panel runs it in the agent's worktree, shows its
// output and the address it detected, and stops it, after which the port is free again. A fake
// home holds the review records of the workspace's branch, which the review panel shows.
// Screenshots go to tests/e2e/artifacts/runs-*.png.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { git } from './lib/git.mjs';
import { freePort, isolatedFolders, KEY, launchApp, repositoryRoot, slow, waitFor } from './lib/vorn.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');

/** A repository on main whose package.json has a "dev" script serving HTTP on the port. */
function makeProject(folder, env, port) {
  fs.mkdirSync(folder, { recursive: true });
  git(folder, env, 'init', '-q', '-b', 'main');
  git(folder, env, 'config', 'user.email', 'e2e@example.com');
  git(folder, env, 'config', 'user.name', 'E2E');
  git(folder, env, 'remote', 'add', 'origin', 'https://github.com/acme/shop.git');
  const scripts = {
    dev: `python3 -u -m http.server ${port} --bind 127.0.0.1`,
    build: 'echo built',
  };
  fs.writeFileSync(path.join(folder, 'package.json'), `${JSON.stringify({ name: 'shop', private: true, scripts }, null, 2)}\n`);
  git(folder, env, 'add', '.');
  git(folder, env, 'commit', '-q', '-m', 'start');
}

describe('runs and the review pipeline', () => {
  let app;
  let agent;
  let port;

  /** The visible text of every xterm screen whose rows contain `marker`. */
  const screenWith = (marker) =>
    app.exec(
      `return [...document.querySelectorAll('.xterm-rows')].map((rows) => rows.textContent)
         .find((content) => content.includes(arguments[0])) ?? null;`,
      marker,
    );
  const runStatus = '[data-run-status]';
  const portAvailable = async () => {
    const answer = await app.invoke('check_port', { port });
    assert.equal(answer.ok, true, String(answer.value));
    return answer.value.available;
  };

  before(async () => {
    port = await freePort();
    app = await launchApp({
      name: 'runs',
      env: { PATH: `${fakeBin}:${process.env.PATH}`, FAKE_AGENT_MODE: 'echo', NPM_CONFIG_UPDATE_NOTIFIER: 'false' },
    });
    const repository = path.join(app.folders.root, 'work', 'shop');
    makeProject(repository, app.folders.env, port);
    // The review records of the workspace's branch, as the skill pack writes them in the home.
    const records = path.join(app.folders.home, '.gstack', 'projects', 'acme-shop');
    fs.mkdirSync(records, { recursive: true });
    fs.writeFileSync(
      path.join(records, 'main-reviews.jsonl'),
      ['{"skill":"office-hours","ts":"2026-12-01"}', '', 'not json', '{"skill":"plan-eng-review","ts":"2026-12-02"}', ''].join('\n'),
    );
    await app.waitForPage();
    const spawned = await app.invoke('spawn_agent', {
      workspace: repository, instruction: '', name: 'Free Agent', agentType: 'ClaudeCode',
    });
    assert.equal(spawned.ok, true, String(spawned.value));
    agent = spawned.value;
    await app.waitForText(`[data-agent-id="${agent.id}"]`, agent.name, 'the agent\'s row');
    await app.click(`[data-agent-id="${agent.id}"]`);
  }, { timeout: slow * 2 });

  after(async () => {
    await app?.close();
  });

  test('the Run panel runs "dev" in the worktree, shows its output and address, and stops it', async () => {
    await app.click('.dv-tab[data-panel-type="run"]');
    // The detected project preselects its first script.
    await waitFor(
      () => app.exec(`return [...document.querySelectorAll('button[aria-haspopup="listbox"]')].some((b) => b.textContent === 'dev')`),
      { timeout: slow, what: 'the script picker with "dev"' },
    );
    await app.waitForText('body', 'Select a script and click Run', 'the empty terminal area');
    assert.equal(await portAvailable(), true);

    await app.click('button[aria-label="Run"]');
    await waitFor(() => screenWith('Serving HTTP on 127.0.0.1'), { timeout: slow, what: 'the server\'s output' });
    const address = `http://127.0.0.1:${port}/`;
    await waitFor(async () => (await app.text(runStatus))?.includes(`Running · ${address}`), {
      timeout: slow, what: 'the running health with the address',
    });
    assert.ok(await app.find(`button[title^="Open ${address}"]`));
    // The address stands whole inside the panel's width, and so does the health word before it
    // (the address goes to a second row where both do not fit on one).
    const placed = await app.exec(`const line = document.querySelector('[data-run-status]').getBoundingClientRect();
      const shown = document.querySelector('[data-run-address]');
      const health = shown.previousElementSibling;
      const box = shown.getBoundingClientRect();
      return { whole: shown.scrollWidth <= shown.clientWidth, inside: box.right <= line.right && box.left >= line.left,
        health: health.scrollWidth <= health.clientWidth && health.textContent, text: shown.textContent };`);
    assert.deepEqual({ ...placed, text: placed.text.includes(address) }, { whole: true, inside: true, health: 'Running', text: true });
    assert.equal(await portAvailable(), false);
    // The run started in the agent's worktree: the server lists its files.
    const listing = await (await fetch(address)).text();
    assert.match(listing, /package\.json/);
    await app.screenshot('runs-running');

    // Closing the window now would stop the server too: the question says so. Escape stays.
    await app.click('[aria-label="Window controls"] button[aria-label="Close"]');
    await app.waitForText('[role="dialog"]', '1 script run is still going and will be stopped', 'the close question');
    await app.screenshot('runs-close-question');
    await app.press(KEY.ESCAPE);
    await waitFor(async () => (await app.text('[role="dialog"]')) === null, { what: 'the close question to go' });
    assert.equal(await portAvailable(), false);

    await app.click('button[aria-label="Stop"]');
    await waitFor(async () => (await app.text(runStatus))?.includes('Stopped'), { timeout: slow, what: 'the stopped health' });
    assert.ok(await app.find('button[aria-label="Run"]'));
    // The whole process group ended: nothing holds the port any more.
    await waitFor(portAvailable, { timeout: slow, what: 'the port to be free' });
    assert.ok(await screenWith('Serving HTTP on 127.0.0.1'), 'the output stays on screen');
    await app.screenshot('runs-stopped');
  });

  test('the review panel shows the recorded steps of the workspace\'s branch', async () => {
    await app.click('.dv-tab[data-panel-type="gstack"]');
    await app.waitForText('body', 'CLEARED', 'the pipeline status');
    await waitFor(() => app.find('button[aria-label="office hours: done"]'), { timeout: slow, what: 'the office-hours step' });
    assert.ok(await app.find('button[aria-label="eng review: done"]'));
    assert.ok(await app.find('button[aria-label="ship: pending"]'));
    await app.waitForText('body', 'Next: /plan-ceo-review', 'the next step');
    await app.screenshot('runs-review');
  });
});

describe('a run that leaves a server behind', () => {
  const folders = isolatedFolders('runs-left');
  let app;

  after(async () => {
    await app?.close();
    folders.remove();
  });

  test('stays running while its server lives, and the next start after a kill frees its port', { timeout: slow * 4 }, async () => {
    const port = await freePort();
    const portAvailable = async () => (await app.invoke('check_port', { port })).value?.available;
    const env = { PATH: `${fakeBin}:${process.env.PATH}`, FAKE_AGENT_MODE: 'echo' };
    app = await launchApp({ name: 'runs-left-1', folders, env });
    await app.waitForPage();
    await app.listen('run-output');
    await app.listen('run-state-changed');
    // A run belongs to a listed agent.
    const spawned = await app.invoke('spawn_agent', { workspace: null, instruction: '', name: 'Server Agent' });
    assert.equal(spawned.ok, true, String(spawned.value));
    const agentId = spawned.value.id;
    // The script ends at once; the server it starts ignores the hang-up, and a child of the script
    // speaks well after the terminal would have been let go.
    const command = `trap '' HUP; python3 -u -m http.server ${port} --bind 127.0.0.1 & (sleep 3; echo still-here) & echo started`;
    const started = await app.invoke('run_command', { agentId, command, cwd: folders.root });
    assert.equal(started.ok, true, String(started.value));
    const runId = started.value;
    await app.waitForEvent('run-output', { timeout: slow, where: (e) => e.agent_id === runId && e.data.includes('still-here') });
    assert.equal((await app.invoke('get_run_process', { agentId })).value.health, 'Running');
    assert.equal(await portAvailable(), false);
    const recorded = JSON.parse(fs.readFileSync(path.join(folders.data, 'vorn', 'runs.json'), 'utf8'));
    // Beside the agent's own record, the run is written down for the next start.
    assert.ok(recorded.some((record) => record.run_id === runId), JSON.stringify(recorded));

    // The program dies without a word; its server goes on holding the port.
    process.kill(app.pid(), 'SIGKILL');
    await app.close();
    app = await launchApp({ name: 'runs-left-2', folders, env });
    await app.waitForPage();
    await waitFor(portAvailable, { timeout: slow, what: 'the port to be free after the start' });
    await app.screenshot('runs-left-freed');
  });
});
