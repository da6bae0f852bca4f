// Bringing an agent's work back through the real program: an agent spawned into a repository
// writes a file, commit_changes commits it on the agent's branch, merge_agent squashes it into
// the branch the agent started from, and the git-status-changed events reach the page, whose
// agent store follows them.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { git, gitIdentity } from './lib/git.mjs';
import { launchApp, repositoryRoot, slow } from './lib/vorn.mjs';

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
