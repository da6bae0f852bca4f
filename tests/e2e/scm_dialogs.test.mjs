// Bringing agents' work back through the source-control dialogs of the real program, from the
// keyboard: an agent's change is committed with a generated message, merged into main as one
// squashed commit, a second agent's clashing change stops on a conflict that is aborted (leaving
// the workspace clean), and its pull request is opened through gh with the generated title and
// description. The agent programs are the fake ones of tests/support/fake_bin: they edit their
// worktree when told to through their terminal and answer the generation prompts with the texts
// below. The forge is the fake gh, which records its arguments; the remote's fetch address is
// GitHub's while pushes go to a local bare repository. Screenshots: tests/e2e/artifacts/scm-*.png.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { commitFile, git, gitIdentity, isClean, makeRepository } from './lib/git.mjs';
import { isolatedFolders, KEY, launchApp, repositoryRoot, slow, waitFor } from './lib/vorn.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');

const COMMIT_MESSAGE = 'Count to four';
const MERGE_MESSAGE = 'Count to four in app.txt\n\nSquashes the work of Notes Agent.';
const PR_TITLE = 'Settle the second line';
const PR_DESCRIPTION = 'Replaces the second line of app.txt.\nReady for review.';
// The generation prompts' first lines name what they ask for; the squash merge one also says
// "commit message", so it comes first.
const REPLIES = {
  'squash merge': MERGE_MESSAGE,
  'commit message': COMMIT_MESSAGE,
  'pull request': `${PR_TITLE}\n\n${PR_DESCRIPTION}`,
};

describe('source-control dialogs', () => {
  let folders;
  let env;
  let app;
  let workspace;
  let bare;
  let forgeLog;
  let notesAgent;
  let clashAgent;

  const dialog = '[role="dialog"]';
  const dialogTitle = () => app.text(`${dialog} h2`);
  const waitForDialog = (title) =>
    waitFor(async () => (await dialogTitle()) === title, { timeout: slow, what: `the dialog "${title}"` });
  const waitForNoDialog = () =>
    waitFor(async () => (await app.text(dialog)) === null, { timeout: slow, what: 'the dialog to close' });
  /** Waits for the generated text in the field and for the keyboard to be in it. */
  const waitForField = async (css, expected) => {
    const state = () => app.exec(
      `const e = document.querySelector(arguments[0]);
       return { value: e ? e.value : null, focused: !!e && document.activeElement === e,
                dialog: document.querySelector('[role="dialog"]')?.textContent ?? null };`,
      css,
    );
    try {
      await waitFor(async () => {
        const now = await state();
        return now.value === expected && now.focused;
      }, { timeout: slow, what: `${css} holding the generated text, focused` });
    } catch (error) {
      await app.screenshot('scm-failed-field');
      throw new Error(`${error.message}: ${JSON.stringify(await state())}`);
    }
  };

  const spawn = async (name) => {
    const spawned = await app.invoke('spawn_agent', { workspace, instruction: '', name, agentType: 'ClaudeCode' });
    assert.equal(spawned.ok, true, String(spawned.value));
    await app.waitForText(`[data-agent-id="${spawned.value.id}"]`, 'Ready', `${name}'s row`);
    return spawned.value;
  };
  /** Tells the fake agent, through its terminal, to write the file in its worktree. */
  const agentWrites = async (agent, file, text) => {
    const written = await app.invoke('write_pty', { agentId: agent.id, data: `write ${file} ${text}\r` });
    assert.equal(written.ok, true, String(written.value));
    await waitFor(() => fs.existsSync(path.join(agent.worktree_path, file))
      && fs.readFileSync(path.join(agent.worktree_path, file), 'utf8') === `${text.replaceAll('\\n', '\n')}\n`, {
      timeout: slow, what: `${agent.name} to write ${file}`,
    });
  };
  const select = async (agent, file) => {
    await app.click(`[data-agent-id="${agent.id}"]`);
    await app.exec('window.dispatchEvent(new CustomEvent("vorn:diff-refresh"))');
    await app.waitForText('[data-testid="source-control"] [role="listbox"]', file, `${file} in the change list`);
  };
  /** "Focus Source Control" (Ctrl+Shift+2), then Tab to the control, then Enter. */
  const pressInSourceControl = async (css) => {
    await app.press(KEY.CONTROL, KEY.SHIFT, '2');
    await waitFor(() => app.focused('[data-testid="source-control"] [role="tab"]'), {
      timeout: slow, what: 'the keyboard on the source-control tabs',
    }).catch(async (error) => {
      throw new Error(`${error.message}; focus on ${await app.exec('return document.activeElement?.outerHTML.slice(0, 300)')}`);
    });
    await waitFor(() => app.exec('return document.querySelector(arguments[0])?.disabled === false;', css), {
      timeout: slow, what: `${css} enabled`,
    });
    await app.tabTo(css);
    await app.press(KEY.ENTER);
  };
  /**
   * Once what the action changed has settled: the keyboard is in the source-control panel the
   * dialog came from, never on the page's body (also when the button that opened it is disabled
   * now), read from document.activeElement.
   */
  const keyboardInSourceControl = async (after) => {
    const where = () => app.exec(`const e = document.activeElement;
      return e === null || e === document.body ? 'body'
        : e.closest('[data-testid="source-control"]') ? 'source control' : e.outerHTML.slice(0, 120);`);
    await waitFor(async () => (await where()) === 'source control', {
      timeout: slow, what: `the keyboard in source control after ${after}`,
    }).catch(async (error) => {
      throw new Error(`${error.message}; focus on ${await where()}`);
    });
  };
  /** Every text the status bar shows from now on, kept by the page. */
  const recordStatusTexts = () => app.exec(`window.__statusTexts = [];
    const bar = document.querySelector('[role="contentinfo"] [role="status"]');
    new MutationObserver(() => { const text = bar.textContent.trim(); if (text) window.__statusTexts.push(text); })
      .observe(bar, { subtree: true, childList: true, characterData: true });`);
  const statusShown = (text) => waitFor(
    () => app.exec('return (window.__statusTexts ?? []).some((shown) => shown.startsWith(arguments[0]));', text),
    { timeout: slow, what: `"${text}" in the status bar` },
  );
  const forgeCalls = () =>
    (fs.existsSync(forgeLog) ? fs.readFileSync(forgeLog, 'utf8').trim().split('\n') : []).filter(Boolean).map((line) => JSON.parse(line));

  before(async () => {
    folders = isolatedFolders('scm-dialogs');
    forgeLog = path.join(folders.tmp, 'forge.log');
    env = {
      ...folders.env,
      ...gitIdentity,
      PATH: `${fakeBin}:${process.env.PATH}`,
      FAKE_AGENT_MODE: 'echo',
      FAKE_AGENT_ONESHOT_REPLIES: JSON.stringify(REPLIES),
      FAKE_FORGE_LOG: forgeLog,
    };
    workspace = path.join(folders.root, 'work', 'shop');
    bare = path.join(folders.root, 'work', 'shop.git');
    makeRepository(workspace, env, { remote: bare });
    // Forge detection reads the fetch address; pushes use the push address and stay here.
    git(workspace, env, 'config', 'remote.origin.pushurl', bare);
    git(workspace, env, 'config', 'remote.origin.url', 'https://github.com/vorn-test/shop.git');
    app = await launchApp({ name: 'scm-dialogs', env, folders });
    await app.waitForPage();
  }, { timeout: slow * 2 });

  after(async () => {
    await app?.close();
    if (!process.env.VORN_E2E_KEEP) folders?.remove();
  });

  test('an agent\'s change is committed with the generated message', { timeout: slow * 3 }, async () => {
    notesAgent = await spawn('Notes Agent');
    const start = git(notesAgent.worktree_path, env, 'rev-parse', 'HEAD');
    // A change to a tracked file: the commit message is written from `git diff HEAD`, which
    // leaves out files git does not track yet.
    await agentWrites(notesAgent, 'app.txt', 'one\\ntwo\\nthree\\nfour');
    await select(notesAgent, 'app.txt');

    await pressInSourceControl('button[aria-label="Commit changes"]');
    await waitForDialog('Commit Changes');
    await waitForField(`${dialog} textarea[aria-label="Commit message"]`, COMMIT_MESSAGE);
    await app.screenshot('scm-commit-dialog');
    await recordStatusTexts();
    await app.press(KEY.CONTROL, KEY.ENTER);
    await waitForNoDialog();
    await statusShown('Committed 1 file');

    const worktree = notesAgent.worktree_path;
    assert.equal(git(worktree, env, 'log', '-1', '--format=%B'), COMMIT_MESSAGE);
    assert.equal(git(worktree, env, 'rev-parse', 'HEAD~1'), start);
    assert.equal(git(worktree, env, 'show', '--format=', '--name-only', 'HEAD'), 'app.txt');
    assert.ok(isClean(worktree, env));
    await app.waitForText('[data-testid="source-control"] [role="listbox"]', 'Committed', 'the committed section');
    // Nothing is left to commit: the Commit button that opened the dialog is disabled now.
    await waitFor(() => app.exec('return document.querySelector(\'button[aria-label="Commit changes"]\').disabled;'), {
      timeout: slow, what: 'Commit disabled',
    });
    await keyboardInSourceControl('Commit');
  });

  test('the merge dialog squashes it into main with the generated message', { timeout: slow * 3 }, async () => {
    const before = git(workspace, env, 'rev-parse', 'main');
    await pressInSourceControl('button[aria-label="Merge to main"]');
    await waitForDialog('Merge into main');
    await waitForField(`${dialog} textarea[aria-label="Merge message"]`, MERGE_MESSAGE);
    await app.screenshot('scm-merge-dialog');
    await recordStatusTexts();
    await app.press(KEY.CONTROL, KEY.ENTER);
    await waitForNoDialog();
    await statusShown('Merged into main');

    await waitFor(() => git(workspace, env, 'rev-parse', 'main') !== before, { timeout: slow, what: 'main to move' });
    assert.equal(git(workspace, env, 'log', '-1', '--format=%B', 'main'), MERGE_MESSAGE);
    // One squashed commit: a single parent, the previous main.
    assert.equal(git(workspace, env, 'rev-list', '--parents', '-n', '1', 'main'), `${git(workspace, env, 'rev-parse', 'main')} ${before}`);
    assert.equal(fs.readFileSync(path.join(workspace, 'app.txt'), 'utf8'), 'one\ntwo\nthree\nfour\n');
    assert.ok(isClean(workspace, env));
    await waitFor(async () => (await app.invoke('get_agents', {})).value.find((a) => a.id === notesAgent.id)?.git_status === 'Merged', {
      timeout: slow, what: 'Notes Agent recorded as merged',
    });
    // The panel says where the work went, with the merge commit, and the keyboard stays in it.
    const mergeCommit = git(workspace, env, 'rev-parse', '--short=7', 'main');
    await app.waitForText('[data-testid="source-control"]', 'Merged into main', 'the merged note');
    assert.match(await app.text('[data-testid="source-control"]'), new RegExp(`Merge commit ${mergeCommit}`));
    assert.doesNotMatch(await app.text('[data-testid="source-control"]'), /hasn't modified any files/);
    assert.equal(await app.exec('return document.querySelector(\'button[aria-label="Merge to main"]\').title;'), 'Already merged into main');
    await keyboardInSourceControl('Merge');
    await app.screenshot('scm-merged');
  });

  test('a clashing merge shows its conflict and is aborted, leaving the workspace clean', { timeout: slow * 3 }, async () => {
    clashAgent = await spawn('Clash Agent');
    const agentStart = git(clashAgent.worktree_path, env, 'rev-parse', 'HEAD');
    await agentWrites(clashAgent, 'app.txt', 'one\\nTWO (agent)\\nthree\\nfour');
    // Meanwhile the user changes the same line on main.
    commitFile(workspace, env, 'app.txt', 'one\nTWO (main)\nthree\nfour\n', 'main changes two');
    const mainBefore = git(workspace, env, 'rev-parse', 'main');
    await select(clashAgent, 'app.txt');

    // Merge first commits the agent's work as "wip"; the dialog takes that back when left.
    await pressInSourceControl('button[aria-label="Merge to main"]');
    await waitForDialog('Merge into main');
    await waitForField(`${dialog} textarea[aria-label="Merge message"]`, MERGE_MESSAGE);
    await app.press(KEY.CONTROL, KEY.ENTER);
    await waitForDialog('Merge Conflicts (1 file)');
    assert.match(await app.text(`${dialog} [aria-label="Conflicted files"]`), /app\.txt\s*both modified/);
    assert.match(git(workspace, env, 'status', '--porcelain'), /^UU app\.txt$/m);
    await app.screenshot('scm-merge-conflicts');

    // The message box went away with the conflict; the keyboard stays in the dialog.
    await waitFor(() => app.focused(`${dialog} button[aria-label="Close"]`), { timeout: slow, what: 'the keyboard in the dialog' });
    await app.tabTo(`${dialog} button`, { label: 'Abort Merge' });
    await app.press(KEY.ENTER);
    await waitForNoDialog();
    await keyboardInSourceControl('Abort Merge');

    assert.ok(isClean(workspace, env), git(workspace, env, 'status', '--porcelain'));
    assert.equal(fs.existsSync(path.join(workspace, '.git', 'MERGE_HEAD')), false);
    assert.equal(git(workspace, env, 'rev-parse', 'main'), mainBefore);
    assert.equal(fs.readFileSync(path.join(workspace, 'app.txt'), 'utf8'), 'one\nTWO (main)\nthree\nfour\n');
    // The "wip" commit was taken back: the agent's change is uncommitted again.
    await waitFor(() => git(clashAgent.worktree_path, env, 'rev-parse', 'HEAD') === agentStart, {
      timeout: slow, what: 'the wip commit taken back',
    });
    assert.equal(git(clashAgent.worktree_path, env, 'status', '--porcelain'), 'M app.txt');
  });

  test('the pull-request dialog opens a pull request through gh with the generated texts', { timeout: slow * 3 }, async () => {
    await app.exec('window.dispatchEvent(new CustomEvent("vorn:diff-refresh"))');
    await pressInSourceControl('button[aria-label="Create pull request"]');
    await waitForDialog('Create Pull Request');
    await waitForField(`${dialog} input[type="text"]`, PR_TITLE);
    assert.equal(await app.exec('return document.querySelector(arguments[0]).value;', `${dialog} textarea`), PR_DESCRIPTION);
    await app.screenshot('scm-pull-request-dialog');
    await recordStatusTexts();
    await app.press(KEY.CONTROL, KEY.ENTER);
    await waitForNoDialog();
    await statusShown('PR created: https://github.com/');

    const branch = clashAgent.worktree_branch;
    const calls = forgeCalls().filter((call) => call.argv[1] === 'create');
    assert.equal(calls.length, 1, JSON.stringify(forgeCalls()));
    assert.deepEqual(calls[0].argv, [
      'pr', 'create', '--base', 'main', '--head', branch, '--title', PR_TITLE, '--body', PR_DESCRIPTION,
    ]);
    // The pull request carries the agent's work, committed as "wip" before the dialog opened.
    assert.equal(git(bare, env, 'rev-parse', branch), git(clashAgent.worktree_path, env, 'rev-parse', 'HEAD'));
    assert.equal(git(clashAgent.worktree_path, env, 'log', '-1', '--format=%s'), 'wip');
    assert.ok(isClean(clashAgent.worktree_path, env));
    await waitFor(async () => (await app.invoke('get_agents', {})).value.find((a) => a.id === clashAgent.id)?.git_status === 'PrCreated', {
      timeout: slow, what: 'Clash Agent recorded with its pull request',
    });
    await keyboardInSourceControl('Create PR');
    // The address stays on the agent after the status message has gone.
    const url = (await app.invoke('get_agents', {})).value.find((a) => a.id === clashAgent.id).pr_url;
    await waitFor(async () => !(await app.text('[role="contentinfo"] [role="status"]'))?.includes('PR created'), {
      timeout: slow, what: 'the status message to expire',
    });
    assert.equal(await app.text(`[data-testid="source-control"] a[href="${url}"]`), url);
    await app.screenshot('scm-pull-request-link');
  });
});
