// The source-control panel in the real program: an agent's changed files are listed under the git
// actions, and the branch view, driven from the keyboard, shows the workspace's commits ahead of
// its remote, pushes them after asking about main, pulls, aborts a pull that stopped on a
// conflict, and opens a pull request for the workspace's branch ("PR Branch"). The agent programs
// are the fake ones of tests/support/fake_bin (which also write the pull-request text), the forge
// is the fake gh; the workspace is a fresh repository with a bare remote. Screenshots go to
// tests/e2e/artifacts/source-control-*.png.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { commitFile, git, isClean, makeRepository } from './lib/git.mjs';
import { isolatedFolders, KEY, launchApp, repositoryRoot, slow, waitFor } from './lib/vorn.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');
const PR_TITLE = 'Ship the feature branch';
const PR_DESCRIPTION = 'Everything on feature that main lacks.';

describe('source control', () => {
  let folders;
  let forgeLog;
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

  const dialogTitle = () => app.text('[role="dialog"] h2');
  const waitForNoDialog = () =>
    waitFor(async () => (await app.text('[role="dialog"]')) === null, { timeout: slow, what: 'the dialog to close' });
  const refreshBranchView = () => app.exec('window.dispatchEvent(new CustomEvent("vorn:diff-refresh"))');

  before(async () => {
    folders = isolatedFolders('source-control');
    forgeLog = path.join(folders.tmp, 'forge.log');
    app = await launchApp({
      name: 'source-control',
      folders,
      env: {
        PATH: `${fakeBin}:${process.env.PATH}`,
        FAKE_AGENT_MODE: 'echo',
        FAKE_AGENT_ONESHOT_REPLIES: JSON.stringify({ 'pull request': `${PR_TITLE}\n\n${PR_DESCRIPTION}` }),
        FAKE_FORGE_LOG: forgeLog,
      },
    });
    env = { ...folders.env, LC_ALL: 'C' };
    work = path.join(folders.root, 'work');
    repository = path.join(work, 'shop');
    remote = path.join(work, 'shop.git');
    makeRepository(repository, env, { remote });
    await app.waitForPage();
  }, { timeout: slow * 2 });

  after(async () => {
    await app?.close();
    if (!process.env.VORN_E2E_KEEP) folders?.remove();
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

  test('a commit and a new file made in the worktree from outside show in the list without any event', async () => {
    // Nothing tells the program: the agent has no task running, so only the look at the shown
    // agent's worktree can notice.
    const list = '[data-testid="source-control"] [role="listbox"]';
    await app.waitForText(list, 'notes.txt', 'the uncommitted file');
    git(first.worktree_path, env, 'add', '-A');
    git(first.worktree_path, env, '-c', 'user.name=T', '-c', 'user.email=t@example.com', 'commit', '-q', '-m', 'from a terminal');
    let started = Date.now();
    await waitFor(async () => /Uncommitted\s*\(0\)/i.test((await app.text(list)) ?? ''), {
      timeout: 10_000, what: 'the list to follow the commit made outside',
    });
    console.log(`the list followed the outside commit in ${Date.now() - started} ms`);
    assert.match(await app.text(list), /Committed\s*\(1\)/i);
    assert.equal(await app.exec('return document.querySelector(\'button[aria-label="Commit changes"]\').disabled;'), true);
    fs.writeFileSync(path.join(first.worktree_path, 'fresh.txt'), 'new\n');
    started = Date.now();
    await app.waitForText(list, 'fresh.txt', 'the new file in the list');
    console.log(`the list showed the new file in ${Date.now() - started} ms`);
    await waitForEnabled('button[aria-label="Commit changes"]');
    await app.screenshot('source-control-outside-commit');
  });

  test('pushes the workspace from the branch view after asking about main', async () => {
    commitFile(repository, env, 'app.txt', 'one\ntwo\nthree on main\n', 'main changes three');
    await focusSourceControl();
    await app.press(KEY.ARROW_RIGHT);
    await app.waitForText('[aria-label="Branch commits"]', 'main changes three', 'the commits ahead');
    await app.screenshot('source-control-branch-view');
    await waitForEnabled('button[aria-label="Push"]');
    // The view says where a push goes, and that main is protected.
    await app.waitForText('[aria-label="Push target"]', 'main → origin/main (protected)', 'the push target');
    await app.tabTo('button[aria-label="Push"]');
    // Enter, then Enter again on the question as it appears: nothing reaches the remote.
    const remoteBefore = git(remote, env, 'rev-parse', 'main');
    await app.press(KEY.ENTER);
    await app.waitForText('[role="dialog"]', 'Protected Branch', 'the protected-branch question');
    await waitFor(() => app.focused('[role="dialog"] button', 'Cancel'), { timeout: slow, what: 'the keyboard on "Cancel"' });
    await app.screenshot('source-control-push-confirm');
    await app.press(KEY.ENTER);
    await waitForNoDialog();
    assert.equal(git(remote, env, 'rev-parse', 'main'), remoteBefore, 'Enter twice pushed nothing');
    assert.notEqual(git(repository, env, 'rev-parse', 'main'), remoteBefore);

    await app.listen('push-completed');
    await focusSourceControl();
    await app.tabTo('button[aria-label="Push"]');
    await app.press(KEY.ENTER);
    await app.waitForText('[role="dialog"]', 'Protected Branch', 'the protected-branch question again');
    await waitFor(() => app.focused('[role="dialog"] button', 'Cancel'), { timeout: slow, what: 'the keyboard on "Cancel"' });
    // Pushing takes a deliberate step to the "Push" button.
    await app.tabTo('[role="dialog"] button', { label: 'Push' });
    await app.press(KEY.ENTER);
    // The notice "Pushed to origin" stays only until the refresh it asks for has answered.
    const pushed = await app.waitForEvent('push-completed', { timeout: slow });
    assert.deepEqual(pushed, { branch: 'main', remote: 'origin' });
    assert.equal(git(remote, env, 'rev-parse', 'main'), git(repository, env, 'rev-parse', 'main'));
    await app.waitForText('[data-testid="source-control"]', 'Up to date with remote', 'the refreshed branch view');
    await app.screenshot('source-control-pushed');
    // After the question and the push (whose button is disabled now, nothing being ahead) the
    // keyboard is still in the panel, not on the page's body.
    await waitFor(() => app.exec(`const e = document.activeElement;
      return !!e && e !== document.body && !!e.closest('[data-testid="source-control"]');`), {
      timeout: slow, what: 'the keyboard in source control after the push',
    });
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

  test('a pull that stops on a conflict is aborted from its dialog, leaving the workspace as it was', async () => {
    const other = path.join(work, 'other');
    commitFile(other, env, 'app.txt', 'one\nTWO (theirs)\nthree on main\n', 'theirs');
    git(other, env, 'push', '-q', 'origin', 'main');
    commitFile(repository, env, 'app.txt', 'one\nTWO (ours)\nthree on main\n', 'ours');
    const before = git(repository, env, 'rev-parse', 'HEAD');

    await focusSourceControl();
    await waitForEnabled('button[aria-label="Pull"]');
    await app.tabTo('button[aria-label="Pull"]');
    await app.press(KEY.ENTER);
    await waitFor(async () => (await dialogTitle()) === 'Pull Conflicts (1 file)', { timeout: slow, what: 'the pull-conflicts dialog' });
    assert.match(await app.text('[role="dialog"] [aria-label="Conflicted files"]'), /app\.txt/);
    await app.screenshot('source-control-pull-conflicts');

    // The keyboard moves from the Pull button behind the dialog into the dialog.
    await waitFor(() => app.focused('[role="dialog"] button[aria-label="Close"]'), { timeout: slow, what: 'the keyboard in the dialog' });
    await app.tabTo('[role="dialog"] button', { label: 'Abort pull' });
    await app.press(KEY.ENTER);
    await waitForNoDialog();
    assert.equal(git(repository, env, 'rev-parse', 'HEAD'), before);
    assert.ok(isClean(repository, env), git(repository, env, 'status', '--porcelain'));
    assert.equal(fs.existsSync(path.join(repository, '.git', 'MERGE_HEAD')), false);
    await app.waitForText('body', 'Pull aborted', 'the status text');
  });

  test('a pull stopped on a conflict whose dialog is dismissed with Escape says so in the branch view, with Abort', async () => {
    // The same conflict as before: the workspace's own change against the one on the remote.
    const before = git(repository, env, 'rev-parse', 'HEAD');
    await focusSourceControl();
    await waitForEnabled('button[aria-label="Pull"]');
    await app.tabTo('button[aria-label="Pull"]');
    await app.press(KEY.ENTER);
    await waitFor(async () => (await dialogTitle()) === 'Pull Conflicts (1 file)', { timeout: slow, what: 'the pull-conflicts dialog' });
    await waitFor(() => app.exec('return !!document.activeElement?.closest(\'[role="dialog"]\');'), {
      timeout: slow, what: 'the keyboard in the dialog',
    });
    await app.press(KEY.ESCAPE);
    await waitForNoDialog();
    assert.equal(fs.existsSync(path.join(repository, '.git', 'MERGE_HEAD')), true, 'the pull is still in progress');
    await app.waitForText('[data-testid="source-control"]', 'Pull in progress', 'the note in the branch view');
    await app.screenshot('source-control-pull-in-progress');
    await focusSourceControl();
    await app.tabTo('[data-testid="source-control"] button', { label: 'Abort Pull' });
    await app.press(KEY.ENTER);
    await waitFor(() => !fs.existsSync(path.join(repository, '.git', 'MERGE_HEAD')), { timeout: slow, what: 'the pull aborted' });
    assert.equal(git(repository, env, 'rev-parse', 'HEAD'), before);
    assert.ok(isClean(repository, env), git(repository, env, 'status', '--porcelain'));
    await waitFor(async () => !(await app.text('[data-testid="source-control"]')).includes('Pull in progress'), {
      timeout: slow, what: 'the note gone',
    });
  });

  test('"PR Branch" opens a pull request for the workspace\'s branch with the generated text', async () => {
    git(repository, env, 'checkout', '-q', '-b', 'feature');
    git(repository, env, 'push', '-q', '-u', 'origin', 'feature');
    commitFile(repository, env, 'feature.txt', 'new feature\n', 'Add the feature');
    // Forge detection reads the fetch address (GitHub's, with a proxy that refuses at once, so
    // nothing leaves the machine); pushes use the push address, the local bare repository.
    git(repository, env, 'config', 'remote.origin.url', 'https://github.com/vorn-test/shop.git');
    git(repository, env, 'config', 'remote.origin.pushurl', remote);
    git(repository, env, 'config', 'http.proxy', 'http://127.0.0.1:9');

    await refreshBranchView();
    await focusSourceControl();
    await app.waitForText('[aria-label="Branch commits"]', 'Add the feature', 'the commit ahead on feature');
    await waitForEnabled('button[aria-label="Create pull request for branch"]');
    await app.tabTo('button[aria-label="Create pull request for branch"]');
    await app.press(KEY.ENTER);
    await waitFor(async () => (await dialogTitle()) === 'PR Branch', { timeout: slow, what: 'the PR Branch dialog' });
    await waitFor(
      () => app.exec(
        `const input = document.querySelector('[role="dialog"] input[type="text"]');
         return !!input && input.value === arguments[0] && document.activeElement === input;`,
        PR_TITLE,
      ),
      { timeout: slow, what: 'the generated title, focused' },
    );
    assert.equal(await app.exec('return document.querySelector(\'[role="dialog"] textarea\').value;'), PR_DESCRIPTION);
    assert.match(await app.text('[role="dialog"]'), /feature\s*→/);
    await app.screenshot('source-control-pr-branch');
    await app.press(KEY.CONTROL, KEY.ENTER);
    await waitForNoDialog();

    const calls = fs.readFileSync(forgeLog, 'utf8').trim().split('\n').map((line) => JSON.parse(line))
      .filter((call) => call.argv[1] === 'create');
    assert.equal(calls.length, 1);
    assert.deepEqual(calls[0].argv, [
      'pr', 'create', '--base', 'main', '--head', 'feature', '--title', PR_TITLE, '--body', PR_DESCRIPTION,
    ]);
    assert.equal(git(remote, env, 'rev-parse', 'feature'), git(repository, env, 'rev-parse', 'HEAD'));
  });

  test('on a repository whose main line is "trunk" the branch view offers only branches that exist', async () => {
    // No main, no master, and a remote added by hand, so the repository knows no remote HEAD.
    const trunkRepository = path.join(work, 'pantry');
    const trunkRemote = path.join(work, 'pantry.git');
    fs.mkdirSync(trunkRepository, { recursive: true });
    git(trunkRepository, env, 'init', '-q', '-b', 'trunk');
    git(trunkRepository, env, 'config', 'user.email', 'e2e@example.com');
    git(trunkRepository, env, 'config', 'user.name', 'E2E');
    commitFile(trunkRepository, env, 'pantry.txt', 'flour\n', 'start');
    git(work, env, 'init', '-q', '--bare', '-b', 'trunk', trunkRemote);
    git(trunkRepository, env, 'remote', 'add', 'origin', trunkRemote);
    git(trunkRepository, env, 'push', '-q', '-u', 'origin', 'trunk');
    assert.throws(() => git(trunkRepository, env, 'symbolic-ref', 'refs/remotes/origin/HEAD'));

    const spawned = await app.invoke('spawn_agent', {
      workspace: trunkRepository, instruction: '', name: 'Pantry Agent', agentType: 'ClaudeCode',
    });
    assert.equal(spawned.ok, true, String(spawned.value));
    const agent = spawned.value;
    assert.equal(agent.source_branch, 'trunk');
    await app.waitForText(`[data-agent-id="${agent.id}"]`, 'Ready', 'the agent\'s row');
    commitFile(trunkRepository, env, 'pantry.txt', 'flour\nsugar\n', 'Add sugar');
    await selectAgent(agent);
    await focusSourceControl();
    await app.press(KEY.ARROW_RIGHT);
    await app.waitForText('[aria-label="Branch commits"]', 'Add sugar', 'the commit ahead on trunk');
    // trunk is the repository's default branch: protected like main.
    await app.waitForText('[aria-label="Push target"]', 'trunk → origin/trunk (protected)', 'the push target');
    await app.screenshot('source-control-trunk-branch-view');

    // A branch of the user's own that takes the commit off trunk: its pull request goes into trunk,
    // never "main", and its text is written from the commit it adds to trunk.
    git(trunkRepository, env, 'checkout', '-q', '-b', 'shelves');
    git(trunkRepository, env, 'branch', '-f', 'trunk', 'origin/trunk');
    await refreshBranchView();
    await app.waitForText('[aria-label="Push target"]', 'shelves → origin/shelves', 'the push target of the new branch');
    await app.waitForText('[aria-label="Branch commits"]', 'Ahead (1)', 'the commit ahead of trunk');
    await waitForEnabled('button[aria-label="Create pull request for branch"]');
    await app.tabTo('button[aria-label="Create pull request for branch"]');
    await app.press(KEY.ENTER);
    await waitFor(async () => (await dialogTitle()) === 'PR Branch', { timeout: slow, what: 'the PR Branch dialog' });
    await waitFor(
      () => app.exec('const i = document.querySelector(\'[role="dialog"] input[type="text"]\'); return !!i && i.value === arguments[0];', PR_TITLE),
      { timeout: slow, what: 'the generated title (generation against trunk works)' },
    );
    assert.equal((await app.text('[role="dialog"] button[aria-label="Target branch"]')).trim(), 'trunk');
    await app.screenshot('source-control-trunk-pr-branch');
    await app.press(KEY.ESCAPE);
    await waitForNoDialog();

    // "PR Branch" follows the figures the view shows, before and after a push of the branch.
    await app.listen('push-completed');
    await focusSourceControl();
    await app.tabTo('button[aria-label="Push"]');
    await app.press(KEY.ENTER);
    await app.waitForEvent('push-completed', { where: (pushed) => pushed.branch === 'shelves', timeout: slow });
    assert.equal(git(trunkRemote, env, 'rev-parse', 'shelves'), git(trunkRepository, env, 'rev-parse', 'HEAD'));
    await app.waitForText('[aria-label="Branch commits"]', 'Ahead (1)', 'the commit still ahead of trunk');
    await waitForEnabled('button[aria-label="Create pull request for branch"]');
    assert.equal(git(trunkRemote, env, 'rev-parse', 'trunk'), git(trunkRepository, env, 'rev-parse', 'shelves~1'));
  });
});
