// The panels a user works in, in the real program: a workspace agent appears in the sidebar, its
// conversation terminal shows the agent's output and takes typing, its shell terminal opens in
// its worktree, a changed file's diff opens, and killing the agent asks about its changes first.
// The agent programs and the shell are the fake ones of tests/support/fake_bin; the workspace is a
// fresh git repository. Screenshots of every state go to tests/e2e/artifacts/panels-*.png.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { git, makeRepository } from './lib/git.mjs';
import { launchApp, repositoryRoot, slow, waitFor } from './lib/vorn.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');
// WebDriver's key for Enter.
const ENTER = '\uE007';

describe('agent panels', () => {
  let app;
  let repository;
  let agent;
  let shellRecord;

  // ---- Small WebDriver helpers over the shared harness ----
  const typeInto = async (css, text) =>
    app.wd('POST', app.session(`/element/${await app.find(css)}/value`), { text, value: [...text] });
  /** Moves the real pointer over the middle of the element. */
  const hover = async (css) => {
    const box = await app.exec(
      'const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];',
      css,
    );
    await app.wd('POST', app.session('/actions'), {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(box[0]), y: Math.round(box[1]) }] }],
    });
  };
  /** The conversation terminal's screen as text (its serialized form, escapes included). */
  const conversation = () =>
    app.exec('const t = window.__xterm_serialize_addons?.[arguments[0]]; return t ? t.serialize() : "";', agent.id);
  /** The visible text of every xterm screen whose rows contain `marker`. */
  const screenWith = (marker) =>
    app.exec(
      `return [...document.querySelectorAll('.xterm-rows')].map((rows) => rows.textContent)
         .find((content) => content.includes(arguments[0])) ?? null;`,
      marker,
    );

  before(async () => {
    shellRecord = path.join(os.tmpdir(), `vorn-e2e-panels-pwsh-${process.pid}`);
    app = await launchApp({
      name: 'panels',
      env: { PATH: `${fakeBin}:${process.env.PATH}`, FAKE_AGENT_MODE: 'echo', FAKE_PWSH_RECORD: shellRecord },
    });
    repository = path.join(app.folders.root, 'work', 'shop');
    makeRepository(repository, app.folders.env, { content: 'one\ntwo\nthree\nfour\nfive\n' });
    await app.waitForPage();
    await app.listen('agent-removed');
    await app.waitForText('body', 'Workspace Agent', 'the sidebar\'s empty state');
    await app.screenshot('panels-empty');
  }, { timeout: slow * 2 });

  after(async () => {
    await app?.close();
    fs.rmSync(shellRecord, { force: true });
  });

  test('a spawned workspace agent appears in the sidebar under its workspace', async () => {
    // The quick spawn would open the native folder dialog here; the page's client is called with
    // the folder instead, as the quick spawn does after the dialog.
    const spawned = await app.invoke('spawn_agent', {
      workspace: repository, instruction: '', name: 'Free Agent', agentType: 'ClaudeCode',
    });
    assert.equal(spawned.ok, true, String(spawned.value));
    agent = spawned.value;
    assert.ok(agent.worktree_path.startsWith(path.join(repository, '.worktrees', 'vorn')), agent.worktree_path);
    const row = `[data-agent-id="${agent.id}"]`;
    await app.waitForText(row, agent.name, 'the agent\'s row');
    await app.waitForText(row, 'Ready', 'the row\'s status');
    assert.match(await app.text('[aria-label="shop/ workspace group"]'), /shop\//);
    await app.screenshot('panels-sidebar');
  });

  test('selecting it shows its output in the conversation terminal, which takes typing', async () => {
    await app.click(`[data-agent-id="${agent.id}"]`);
    await waitFor(async () => (await conversation()).includes('READY'), { timeout: slow, what: 'the agent\'s READY' });
    // The terminal takes the keyboard focus once shown; on a loaded machine something else (the
    // window itself gaining focus late) can take it back, so click into it as a user would.
    const focused = () => app.exec('return document.activeElement?.classList.contains("xterm-helper-textarea")');
    if (!(await focused())) await app.click('.xterm-screen');
    await waitFor(focused, { timeout: slow, what: 'the terminal\'s focus' });
    await typeInto('.xterm-helper-textarea', `hello panels${ENTER}`);
    await waitFor(async () => (await conversation()).includes('got:hello panels'), {
      timeout: slow, what: 'the echo of the typed line',
    });
    await app.waitForText(`[data-agent-id="${agent.id}"]`, 'Working', 'the row to show the task at work');
    await app.screenshot('panels-conversation');
  });

  test('the shell terminal opens in the agent\'s worktree and echoes', async () => {
    await app.click('.dv-tab[data-panel-type="terminal"]');
    await waitFor(() => screenWith('PS READY'), { timeout: slow, what: 'the shell\'s prompt' });
    // The shell takes the focus when it opens; wait for that rather than clicking into it.
    await waitFor(
      () => app.exec(`return document.activeElement?.closest('.xterm')?.textContent.includes('PS READY') ?? false`),
      { timeout: slow, what: 'the shell\'s focus' },
    );
    await typeInto('.xterm-helper-textarea:focus', `echo hi${ENTER}`);
    await waitFor(() => screenWith('ps:echo hi'), { timeout: slow, what: 'the shell\'s echo' });
    // The fake shell wrote down the folder it was started in.
    assert.equal(fs.readFileSync(shellRecord, 'utf8').split('\n')[0], agent.worktree_path);
    await app.screenshot('panels-shell');
    await app.click('.dv-tab[data-panel-type="chat"]');
  });

  test('a changed file\'s diff opens in the diff viewer', async () => {
    fs.writeFileSync(path.join(agent.worktree_path, 'app.txt'), 'one\ntwo\nTHREE changed\nfour\nfive\nsix\n');
    await app.exec(
      'window.dispatchEvent(new CustomEvent("vorn:open-diff-viewer", { detail: { agentId: arguments[0], filePath: "app.txt" } }))',
      agent.id,
    );
    await app.waitForText('[data-testid="diff-grid"]', 'THREE changed', 'the diff grid');
    const grid = await app.text('[data-testid="diff-grid"]');
    assert.match(grid, /@@ -1,5 \+1,6 @@/);
    assert.match(grid, /six/);
    await app.screenshot('panels-diff');
  });

  test('killing the agent asks about its uncommitted file first, then removes it and its worktree', async () => {
    const row = `[data-agent-id="${agent.id}"]`;
    // Once the output has been quiet for a while the task is no longer at work.
    await waitFor(async () => !(await app.text(row)).includes('Working'), { timeout: slow, what: 'the task to finish' });
    await hover(row);
    await app.click(`${row} button[aria-label="Kill agent"]`);
    // The edit's counts, with those of any untracked file in the worktree.
    const question = await waitFor(async () => {
      const shown = await app.text('[role="dialog"]');
      return shown?.includes('Kill anyway?') ? shown : null;
    }, { timeout: slow, what: 'the question' });
    assert.match(question, /^Uncommitted changesThis agent has \d+ uncommitted files? \(\+\d+\/-1\)\. Kill anyway\?CancelKill$/);
    await app.screenshot('panels-kill-confirm');
    await app.exec(
      `[...document.querySelectorAll('[role="dialog"] button, [role="alertdialog"] button')]
         .find((button) => button.textContent.trim() === 'Kill').click()`,
    );
    await app.waitForEvent('agent-removed', { where: (payload) => payload.agent_id === agent.id });
    await waitFor(async () => (await app.text(row)) === null, { timeout: slow, what: 'the row to go' });
    await waitFor(() => !fs.existsSync(agent.worktree_path), { timeout: slow, what: 'the worktree to go' });
    // The workspace's group stays, empty, until the workspace itself is removed.
    assert.match(await app.text('[aria-label="shop/ workspace group"]'), /shop\//);
    await app.screenshot('panels-killed');
  });

  test('the diff viewer shows a committed file, a rename and a non-ASCII name as git does', async () => {
    const spawned = await app.invoke('spawn_agent', {
      workspace: repository, instruction: '', name: 'Free Agent', agentType: 'ClaudeCode',
    });
    assert.equal(spawned.ok, true, String(spawned.value));
    const second = spawned.value;
    const tree = second.worktree_path;
    const env = app.folders.env;
    fs.writeFileSync(path.join(tree, 'app.txt'), 'one\ntwo\nthree committed\nfour\nfive\n');
    fs.writeFileSync(path.join(tree, 'notes.md'), 'first note\nsecond note\n');
    git(tree, env, 'add', 'app.txt', 'notes.md');
    git(tree, env, 'commit', '-q', '-m', 'notes');
    git(tree, env, 'mv', 'notes.md', 'notes-renamed.md');
    fs.writeFileSync(path.join(tree, 'café.md'), 'crème brûlée\n');

    const open = (filePath) => app.exec(
      `window.dispatchEvent(new CustomEvent("vorn:open-diff-viewer", { detail: { agentId: arguments[0], filePath: arguments[1] } }))`,
      second.id, filePath,
    );
    const cases = [
      // Committed by the agent: its change against the branch it started from, not the whole file.
      ['app.txt', ['three committed', '@@ -1,5 +1,5 @@'], 'diff-committed'],
      // A staged rename is shown as the rename of the old file.
      ['notes-renamed.md', ['rename from notes.md', 'rename to notes-renamed.md'], 'diff-renamed'],
      // A name outside ASCII is found and shown as it is on disk.
      ['café.md', ['crème brûlée'], 'diff-non-ascii'],
    ];
    for (const [filePath, expected, shot] of cases) {
      await open(filePath);
      await waitFor(async () => {
        const shown = await app.exec(
          `return [...document.querySelectorAll('[data-testid="diff-grid"], [data-testid="raw-diff"]')]
             .map((e) => e.textContent).join('\\n');`,
        );
        return expected.every((part) => shown.includes(part));
      }, { timeout: slow, what: `the diff of ${filePath}` });
      await app.screenshot(`panels-${shot}`);
    }
  });
});
