// The source-control panel in the real program: an agent's changed files are listed under the git
// actions, and the branch view shows the workspace's commits ahead of its remote and pushes them
// after asking about main. The agent programs are the fake ones of tests/support/fake_bin; the
// workspace is a fresh repository with a bare remote. Screenshots go to
// tests/e2e/artifacts/source-control-*.png.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { commitFile, git, isClean, makeRepository } from './lib/git.mjs';
import { KEY, launchApp, repositoryRoot, slow, waitFor } from './lib/vorn.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');

describe('source control', () => {
  let app;
  let env;
  let work;
  let repository;
  let remote;
  let first;

  const selectAgent = async (agent) => {
    await app.click(`[data-agent-id="${agent.id}"]`);
    await app.exec('window.dispatchEvent(new CustomEvent("vorn:diff-refresh"))');
  };
  const spawn = async (name) => {
    const spawned = await app.invoke('spawn_agent', {
      workspace: repository, instruction: '', name, agentType: 'ClaudeCode',
    });
    assert.equal(spawned.ok, true, String(spawned.value));
    await app.waitForText(`[data-agent-id="${spawned.value.id}"]`, 'Ready', `${name}'s row`);
    return spawned.value;
  };
  /** "Focus Source Control" (Ctrl+Shift+2) puts the keyboard on the panel's open tab. */
  const focusSourceControl = async () => {
    await app.press(KEY.CONTROL, KEY.SHIFT, '2');
    await waitFor(() => app.focused('[data-testid="source-control"] [role="tab"][aria-selected="true"]'), {
      timeout: slow, what: 'the keyboard on the source-control tabs',
    });
  };
  const waitForEnabled = (css) =>
    waitFor(() => app.exec('return document.querySelector(arguments[0])?.disabled === false;', css), {
      timeout: slow, what: `${css} enabled`,
    });

  before(async () => {
    app = await launchApp({
      name: 'source-control',
      env: { PATH: `${fakeBin}:${process.env.PATH}`, FAKE_AGENT_MODE: 'echo' },
    });
    env = { ...app.folders.env, LC_ALL: 'C' };
    work = path.join(app.folders.root, 'work');
    repository = path.join(work, 'shop');
    remote = path.join(work, 'shop.git');
    makeRepository(repository, env, { remote });
    await app.waitForPage();
  }, { timeout: slow * 2 });

  after(async () => {
    await app?.close();
  });

  test('lists an agent\'s changed files under the git actions', async () => {
    first = await spawn('Notes Agent');
    fs.writeFileSync(path.join(first.worktree_path, 'notes.txt'), 'feature notes\n');
    await selectAgent(first);
    await app.waitForText('[data-testid="source-control"]', 'notes.txt', 'the changed file in the list');
    assert.match(await app.text('[data-testid="source-control"] [role="listbox"]'), /Uncommitted\s*\(\d+\)/i);
    for (const label of ['Commit changes', 'Merge to main', 'Create pull request']) {
      const disabled = await app.exec('return document.querySelector(`button[aria-label="${arguments[0]}"]`)?.disabled;', label);
      assert.equal(disabled, false, label);
    }
    assert.ok(isClean(repository, env));
    await app.screenshot('source-control-changes');
  });

  test('pushes the workspace from the branch view after asking about main', async () => {
    commitFile(repository, env, 'app.txt', 'one\ntwo\nthree on main\n', 'main changes three');
    await focusSourceControl();
    await app.press(KEY.ARROW_RIGHT);
    await app.waitForText('[aria-label="Branch commits"]', 'main changes three', 'the commits ahead');
    await app.screenshot('source-control-branch-view');
    await waitForEnabled('button[aria-label="Push"]');
    await app.tabTo('button[aria-label="Push"]');
    await app.press(KEY.ENTER);
    await app.waitForText('[role="dialog"]', 'Protected Branch', 'the protected-branch question');
    await app.screenshot('source-control-push-confirm');
    await app.listen('push-completed');
    // The question starts on its "Push" button.
    await waitFor(() => app.focused('[role="dialog"] button', 'Push'), { timeout: slow, what: 'the keyboard on "Push"' });
    await app.press(KEY.ENTER);
    // The notice "Pushed to origin" stays only until the refresh it asks for has answered.
    const pushed = await app.waitForEvent('push-completed', { timeout: slow });
    assert.deepEqual(pushed, { branch: 'main', remote: 'origin' });
    assert.equal(git(remote, env, 'rev-parse', 'main'), git(repository, env, 'rev-parse', 'main'));
    await app.waitForText('[data-testid="source-control"]', 'Up to date with remote', 'the refreshed branch view');
    await app.screenshot('source-control-pushed');
  });

  test('pulls what someone else pushed from the branch view', async () => {
    const other = path.join(work, 'other');
    git(work, env, 'clone', '-q', remote, other);
    git(other, env, 'config', 'user.email', 'other@example.com');
    git(other, env, 'config', 'user.name', 'Other');
    commitFile(other, env, 'other.txt', 'from elsewhere\n', 'someone else\'s change');
    git(other, env, 'push', '-q', 'origin', 'main');

    await focusSourceControl();
    await waitForEnabled('button[aria-label="Pull"]');
    await app.tabTo('button[aria-label="Pull"]');
    await app.press(KEY.ENTER);
    await waitFor(() => git(repository, env, 'rev-parse', 'main') === git(other, env, 'rev-parse', 'main'), {
      timeout: slow, what: 'the pull to bring in the other change',
    });
    assert.equal(fs.readFileSync(path.join(repository, 'other.txt'), 'utf8'), 'from elsewhere\n');
    assert.ok(isClean(repository, env));
    await app.waitForText('[data-testid="source-control"]', 'Up to date with remote', 'the refreshed branch view');
    await app.screenshot('source-control-pulled');
  });
});
