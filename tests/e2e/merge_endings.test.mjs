// A conflicted merge that the user ends with a commit of their own brings their uncommitted edit,
// put aside for the merge, back home, in the real window: the conflict dialog is closed after the
// user began resolving (so the merge stays in progress, and the source-control panel says so with
// "Abort Merge"), the user commits the resolution, and the next refresh puts the edit back and
// says so in the status bar. Screenshots: tests/e2e/artifacts/merge-endings-*.png.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { commitFile, git, gitIdentity, makeRepository } from './lib/git.mjs';
import { isolatedFolders, KEY, launchApp, repositoryRoot, slow, waitFor } from './lib/vorn.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');
const MERGE_MESSAGE = 'Settle the second line';
const REPLIES = { 'squash merge': MERGE_MESSAGE };
const USERS_EDIT = 'my own uncommitted notes\n';

let folders;
let env;
let app;
let workspace;

before(async () => {
  folders = isolatedFolders('merge-endings');
  env = {
    ...folders.env,
    ...gitIdentity,
    PATH: `${fakeBin}:${process.env.PATH}`,
    FAKE_AGENT_MODE: 'echo',
    FAKE_AGENT_ONESHOT_REPLIES: JSON.stringify(REPLIES),
  };
  workspace = path.join(folders.root, 'work', 'shop');
  makeRepository(workspace, env);
  commitFile(workspace, env, 'notes.txt', 'notes\n', 'notes');
  app = await launchApp({ name: 'merge-endings', env, folders });
  await app.waitForPage();
}, { timeout: slow * 2 });

after(async () => {
  await app?.close();
  if (!process.env.VORN_E2E_KEEP) folders?.remove();
});

const dialog = '[role="dialog"]';
const panel = '[data-testid="source-control"]';
const waitForDialog = (title) =>
  waitFor(async () => (await app.text(`${dialog} h2`)) === title, { timeout: slow, what: `the dialog "${title}"` });
const read = (file) => fs.readFileSync(path.join(workspace, file), 'utf8');
const statusTexts = () => app.exec('return window.__statusTexts ?? [];');

test('a conflicted merge resolved by the user\'s commit brings the user\'s edit back', { timeout: slow * 4 }, async () => {
  const spawned = await app.invoke('spawn_agent', { workspace, instruction: '', name: 'Clash Agent', agentType: 'ClaudeCode' });
  assert.equal(spawned.ok, true, String(spawned.value));
  const agent = spawned.value;
  await app.waitForText(`[data-agent-id="${agent.id}"]`, 'Ready', 'the agent\'s row');
  const written = await app.invoke('write_pty', { agentId: agent.id, data: 'write app.txt one\\nTWO (agent)\\nthree\r' });
  assert.equal(written.ok, true, String(written.value));
  await waitFor(() => fs.existsSync(path.join(agent.worktree_path, 'app.txt'))
    && fs.readFileSync(path.join(agent.worktree_path, 'app.txt'), 'utf8') === 'one\nTWO (agent)\nthree\n', {
    timeout: slow, what: 'the agent to write app.txt',
  });
  // Meanwhile the user changes the same line on main, and has an edit of their own not committed.
  commitFile(workspace, env, 'app.txt', 'one\nTWO (main)\nthree\n', 'main changes two');
  fs.writeFileSync(path.join(workspace, 'notes.txt'), USERS_EDIT);

  await app.click(`[data-agent-id="${agent.id}"]`);
  await app.exec('window.dispatchEvent(new CustomEvent("vorn:diff-refresh"))');
  await app.waitForText(`${panel} [role="listbox"]`, 'app.txt', 'app.txt in the change list');
  await app.exec(`window.__statusTexts = [];
    const bar = document.querySelector('[role="contentinfo"] [role="status"]');
    new MutationObserver(() => { const text = bar.textContent.trim(); if (text) window.__statusTexts.push(text); })
      .observe(bar, { subtree: true, childList: true, characterData: true });`);

  // Merge from the keyboard: Focus Source Control, Tab to Merge, Enter; the message is generated.
  await app.press(KEY.CONTROL, KEY.SHIFT, '2');
  await waitFor(() => app.exec('return document.querySelector(\'button[aria-label="Merge to main"]\')?.disabled === false;'), {
    timeout: slow, what: 'Merge enabled',
  });
  await app.tabTo('button[aria-label="Merge to main"]');
  await app.press(KEY.ENTER);
  await waitForDialog('Merge into main');
  await waitFor(() => app.exec('return document.querySelector(arguments[0])?.value === arguments[1];',
    `${dialog} textarea[aria-label="Merge message"]`, MERGE_MESSAGE), { timeout: slow, what: 'the generated message' });
  await app.press(KEY.CONTROL, KEY.ENTER);
  await waitForDialog('Merge Conflicts (1 file)');
  // The user's edit was put aside for the merge.
  assert.equal(read('notes.txt'), 'notes\n');

  // The user starts resolving in their editor, then closes the dialog: the merge stays.
  fs.writeFileSync(path.join(workspace, 'app.txt'), 'one\nTWO (both)\nthree\n');
  await app.press(KEY.ESCAPE);
  await waitFor(async () => (await app.text(dialog)) === null, { timeout: slow, what: 'the dialog to close' });
  await app.waitForText(panel, 'Merge into main in progress', 'the merge-in-progress note');
  assert.ok(await app.exec('return !!document.querySelector(arguments[0]);', `${panel} button:not([disabled])`));
  assert.match(await app.text(panel), /Abort Merge/);
  assert.ok(fs.existsSync(path.join(workspace, '.git', 'SQUASH_MSG')), 'the squash is still in progress');
  assert.equal(read('app.txt'), 'one\nTWO (both)\nthree\n');
  await app.screenshot('merge-endings-in-progress');

  // The user commits the resolution; the next refresh brings the edit home and says so.
  git(workspace, env, 'add', 'app.txt');
  git(workspace, env, 'commit', '--quiet', '-m', 'Resolve the second line');
  await waitFor(() => read('notes.txt') === USERS_EDIT, { timeout: slow, what: 'the user\'s edit back in notes.txt' });
  await waitFor(async () => (await statusTexts()).some((text) => text.startsWith('Your uncommitted changes that were put aside for the merge are back')), {
    timeout: slow, what: 'the status bar to say the edits are back',
  });
  await waitFor(async () => !(await app.text(panel))?.includes('Merge into main in progress'), {
    timeout: slow, what: 'the merge-in-progress note to go',
  });
  assert.equal(git(workspace, env, 'stash', 'list'), '');
  assert.equal(git(workspace, env, 'status', '--porcelain'), 'M notes.txt');
  for (const name of ['MERGE_HEAD', 'SQUASH_MSG', 'AUTO_MERGE', 'index.lock']) {
    assert.equal(fs.existsSync(path.join(workspace, '.git', name)), false, name);
  }
  const recorded = (await app.invoke('get_agents', {})).value.find((a) => a.id === agent.id);
  assert.equal(recorded?.git_status, 'Merged');
  // The panel names the user's commit, which holds the agent's work now.
  await app.waitForText(panel, `Merge commit ${git(workspace, env, 'rev-parse', '--short=7', 'HEAD')}`, 'the merged note');
  await app.screenshot('merge-endings-edits-back');
});
