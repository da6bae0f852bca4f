// Bringing an agent's work back through the real program: an agent spawned into a repository
// writes a file, commit_changes commits it on the agent's branch, merge_agent squashes it into
// the branch the agent started from, and the git-status-changed events reach the page, whose
// agent store follows them. "Merge All Committed Agents", chosen from the command palette with the
// keyboard, merges agents in turn and says where it stopped.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { git, gitIdentity } from './lib/git.mjs';
import { KEY, launchApp, repositoryRoot, slow, waitFor } from './lib/vorn.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');
const env = { ...process.env, ...gitIdentity };

test('an agent\'s change is committed and merged, and the page hears of each step', { timeout: slow * 3 }, async () => {
  const app = await launchApp({
    name: 'merge',
    env: { PATH: `${fakeBin}:${process.env.PATH}`, FAKE_AGENT_MODE: 'echo', ...gitIdentity },
  });
  try {
    const repo = path.join(app.folders.home, 'project');
    fs.mkdirSync(repo);
    git(repo, env, 'init', '--quiet', '-b', 'main');
    fs.writeFileSync(path.join(repo, 'README.md'), 'hello\n');
    git(repo, env, 'add', '-A');
    git(repo, env, 'commit', '--quiet', '-m', 'Initial commit');

    await app.waitForPage();
    await app.listen('git-status-changed');

    const spawned = await app.invoke('spawn_agent', { workspace: repo, instruction: '', name: 'Merge Agent' });
    assert.equal(spawned.ok, true, String(spawned.value));
    const agent = spawned.value;
    assert.equal(agent.source_branch, 'main');
    // The agent's worktree holds Vorn's own settings file, which is no change of the agent's.
    assert.equal(git(agent.worktree_path, env, 'status', '--porcelain'), '');

    fs.writeFileSync(path.join(agent.worktree_path, 'feature.txt'), 'made by the agent\n');
    const committed = await app.invoke('commit_changes', { agentId: agent.id, message: null, files: null });
    assert.equal(committed.ok, true, String(committed.value));
    assert.equal(committed.value.message, 'Agent changes (1 files)\n\nfeature.txt');
    assert.equal(committed.value.files_changed, 1);
    const afterCommit = await app.waitForEvent('git-status-changed', { where: (p) => p.id === agent.id });
    assert.equal(afterCommit.git_status, 'Committed');
    assert.equal(afterCommit.commit_hash, committed.value.hash);

    const merged = await app.invoke('merge_agent', { agentId: agent.id, strategy: 'Squash', message: null });
    assert.equal(merged.ok, true, String(merged.value));
    assert.equal(merged.value.success, true, JSON.stringify(merged.value));
    const afterMerge = await app.waitForEvent('git-status-changed', { count: 2, where: (p) => p.id === agent.id });
    assert.equal(afterMerge.git_status, 'Merged');
    assert.equal(typeof afterMerge.pre_merge_hash, 'string');
    assert.equal(git(repo, env, 'log', '-1', '--format=%s'), `Merge ${agent.name} into main`);
    assert.equal(fs.readFileSync(path.join(repo, 'feature.txt'), 'utf8'), 'made by the agent\n');
    assert.equal(git(repo, env, 'status', '--porcelain'), '');

    // The page's agent list follows the events.
    const listed = await app.invoke('get_agents', {});
    assert.equal(listed.value.find((a) => a.id === agent.id).git_status, 'Merged');
    await app.paint();
    await app.screenshot('merge-after-merge');

    const removed = await app.invoke('remove_agent', { agentId: agent.id });
    assert.equal(removed.ok, true, String(removed.value));
  } finally {
    await app.close();
  }
});

test('Merge All Committed Agents merges in turn, stops at a conflict and says where', { timeout: slow * 4 }, async () => {
  const app = await launchApp({
    name: 'merge-all',
    env: { PATH: `${fakeBin}:${process.env.PATH}`, FAKE_AGENT_MODE: 'echo', ...gitIdentity },
  });
  try {
    const repo = path.join(app.folders.home, 'project');
    fs.mkdirSync(repo);
    git(repo, env, 'init', '--quiet', '-b', 'main');
    fs.writeFileSync(path.join(repo, 'README.md'), 'hello\n');
    git(repo, env, 'add', '-A');
    git(repo, env, 'commit', '--quiet', '-m', 'Initial commit');
    await app.waitForPage();
    await app.listen('merge-progress');

    // The first agent adds a file; the second changes README.md, which main changes too; the third
    // is never tried.
    const agents = [];
    for (const [name, file, text] of [['Ada', 'ada.txt', 'ada\n'], ['Bo', 'README.md', 'hello from Bo\n'], ['Cy', 'cy.txt', 'cy\n']]) {
      const spawned = await app.invoke('spawn_agent', { workspace: repo, instruction: '', name });
      assert.equal(spawned.ok, true, String(spawned.value));
      fs.writeFileSync(path.join(spawned.value.worktree_path, file), text);
      const committed = await app.invoke('commit_changes', { agentId: spawned.value.id, message: null, files: null });
      assert.equal(committed.ok, true, String(committed.value));
      agents.push(spawned.value);
    }
    fs.writeFileSync(path.join(repo, 'README.md'), 'hello from main\n');
    git(repo, env, 'commit', '--quiet', '-am', 'Main changes the greeting');
    await waitFor(async () => (await app.invoke('get_agents', {})).value.filter((a) => a.git_status === 'Committed').length === 3, {
      timeout: slow, what: 'three committed agents',
    });

    // Agents › Merge All Committed Agents, from the keyboard: F10, two menus on, down to the item.
    await app.press(KEY.F10);
    const openMenu = () => app.exec(`return document.querySelector('[role="menubar"] [aria-expanded="true"]')?.textContent ?? null;`);
    await waitFor(async () => (await openMenu()) === 'File', { timeout: slow, what: 'the File menu' });
    await app.press(KEY.ARROW_RIGHT);
    await waitFor(async () => (await openMenu()) === 'View', { timeout: slow, what: 'the View menu' });
    await app.press(KEY.ARROW_RIGHT);
    await waitFor(async () => (await openMenu()) === 'Agents', { timeout: slow, what: 'the Agents menu' });
    const highlighted = () => app.exec(`return document.querySelector('[role="menu"] [data-highlighted]')?.textContent ?? '';`);
    for (let presses = 0; presses < 6 && !(await highlighted()).startsWith('Merge All'); presses += 1) {
      await app.press(KEY.ARROW_DOWN);
    }
    assert.match(await highlighted(), /^Merge All Committed Agents/);
    await app.press(KEY.ENTER);
    await waitFor(async () => (await app.text('[role="dialog"]'))?.includes('Squash-merge 3 committed agents'), {
      timeout: slow, what: 'the question before merging',
    });
    await app.press(KEY.ENTER);
    const stop = await waitFor(async () => {
      const text = await app.text('[role="dialog"]');
      return text?.includes('Merge All Stopped') ? text : null;
    }, { timeout: slow, what: 'the dialog saying where merge all stopped' });
    const [ada, bo, cy] = agents.map((agent) => agent.name);
    assert.ok(stop.includes(`Merged 1 of 3. Stopped at ${bo}: ${bo} has merge conflicts. Not tried: ${cy}.`), stop);
    const progress = await app.events('merge-progress');
    assert.deepEqual(progress.map((p) => [p.current, p.total, p.agent_name]), [[1, 3, ada]]);
    assert.equal(fs.readFileSync(path.join(repo, 'ada.txt'), 'utf8'), 'ada\n');
    assert.equal(git(repo, env, 'status', '--porcelain'), '');
    await app.screenshot('merge-all-stopped');
    await app.press(KEY.ENTER);
    await waitFor(async () => (await app.text('[role="dialog"]')) === null, { timeout: slow, what: 'the dialog dismissed' });
  } finally {
    await app.close();
  }
});
