// The source-control panel in the real program: an agent's changed files are listed under the git
// actions, and the branch view shows the workspace's commits ahead of its remote and pushes them
// after asking about main. The agent programs are the fake ones of tests/support/fake_bin; the
// workspace is a fresh repository with a bare remote. Screenshots go to
// tests/e2e/artifacts/source-control-*.png.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchApp, repositoryRoot, slow, waitFor } from './lib/vorn.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');

describe('source control', () => {
  let app;
  let env;
  let work;
  let repository;
  let remote;
  let first;

  const git = (cwd, ...args) => execFileSync('git', args, { cwd, env, encoding: 'utf8' }).trim();
  const clean = (cwd) => git(cwd, 'status', '--porcelain', '--untracked-files=all') === '';

  // ---- Small WebDriver helpers over the shared harness ----
  const find = async (css) => {
    const found = await app.wd('POST', app.session('/element'), { using: 'css selector', value: css });
    return Object.values(found)[0];
  };
  const click = async (css) => app.wd('POST', app.session(`/element/${await find(css)}/click`), {});
  const text = (css) => app.exec('const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', css);
  const waitForText = (css, expected, what) =>
    waitFor(async () => (await text(css))?.includes(expected), { timeout: slow, what });
  /** Clicks the button with this exact text inside the element (the open dialog by default). */
  const clickButton = (label, within = '[role="dialog"]') =>
    waitFor(
      () =>
        app.exec(
          `const button = [...document.querySelectorAll(arguments[0] + ' button')]
             .find((b) => b.textContent.trim() === arguments[1] && !b.disabled);
           if (!button) return false;
           button.click();
           return true;`,
          within,
          label,
        ),
      { timeout: slow, what: `the enabled button "${label}"` },
    );
  const selectAgent = async (agent) => {
    await click(`[data-agent-id="${agent.id}"]`);
    await app.exec('window.dispatchEvent(new CustomEvent("vorn:diff-refresh"))');
  };
  const spawn = async (name) => {
    const spawned = await app.invoke('spawn_agent', {
      workspace: repository, instruction: '', name, agentType: 'ClaudeCode',
    });
    assert.equal(spawned.ok, true, String(spawned.value));
    await waitForText(`[data-agent-id="${spawned.value.id}"]`, 'Ready', `${name}'s row`);
    return spawned.value;
  };
  const commitFile = (cwd, file, content, message) => {
    fs.writeFileSync(path.join(cwd, file), content);
    git(cwd, 'add', '--', file);
    git(cwd, 'commit', '-q', '-m', message);
  };

  before(async () => {
    app = await launchApp({
      name: 'source-control',
      env: { PATH: `${fakeBin}:${process.env.PATH}`, FAKE_AGENT_MODE: 'echo' },
    });
    env = { ...app.folders.env, LC_ALL: 'C' };
    work = path.join(app.folders.root, 'work');
    repository = path.join(work, 'shop');
    remote = path.join(work, 'shop.git');
    fs.mkdirSync(repository, { recursive: true });
    git(work, 'init', '-q', '--bare', '-b', 'main', remote);
    git(repository, 'init', '-q', '-b', 'main');
    git(repository, 'config', 'user.email', 'e2e@example.com');
    git(repository, 'config', 'user.name', 'E2E');
    commitFile(repository, 'app.txt', 'one\ntwo\nthree\n', 'start');
    git(repository, 'remote', 'add', 'origin', remote);
    git(repository, 'push', '-q', '-u', 'origin', 'main');
    await app.waitForPage();
  }, { timeout: slow * 2 });

  after(async () => {
    await app?.close();
  });

  test('lists an agent\'s changed files under the git actions', async () => {
    first = await spawn('Notes Agent');
    fs.writeFileSync(path.join(first.worktree_path, 'notes.txt'), 'feature notes\n');
    await selectAgent(first);
    await waitForText('[data-testid="source-control"]', 'notes.txt', 'the changed file in the list');
    assert.match(await text('[data-testid="source-control"] [role="listbox"]'), /Uncommitted\s*\(\d+\)/i);
    for (const label of ['Commit changes', 'Merge to main', 'Create pull request']) {
      const disabled = await app.exec('return document.querySelector(`button[aria-label="${arguments[0]}"]`)?.disabled;', label);
      assert.equal(disabled, false, label);
    }
    assert.ok(clean(repository));
    await app.screenshot('source-control-changes');
  });

  test('pushes the workspace from the branch view after asking about main', async () => {
    commitFile(repository, 'app.txt', 'one\ntwo\nthree on main\n', 'main changes three');
    await clickButton('Branch', '[role="tablist"]');
    await waitForText('[aria-label="Branch commits"]', 'main changes three', 'the commits ahead');
    await app.screenshot('source-control-branch-view');
    await waitFor(() => app.exec('return document.querySelector(\'button[aria-label="Push"]\')?.disabled === false;'), {
      timeout: slow, what: 'Push enabled',
    });
    await click('button[aria-label="Push"]');
    await waitFor(async () => (await text('[role="dialog"]'))?.includes('Protected Branch'), {
      timeout: slow, what: 'the protected-branch question',
    });
    await app.screenshot('source-control-push-confirm');
    await app.listen('push-completed');
    await clickButton('Push');
    // The notice "Pushed to origin" stays only until the refresh it asks for has answered.
    const pushed = await app.waitForEvent('push-completed', { timeout: slow });
    assert.deepEqual(pushed, { branch: 'main', remote: 'origin' });
    assert.equal(git(remote, 'rev-parse', 'main'), git(repository, 'rev-parse', 'main'));
    await waitForText('[data-testid="source-control"]', 'Up to date with remote', 'the refreshed branch view');
    await app.screenshot('source-control-pushed');
  });
});
