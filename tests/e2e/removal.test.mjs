// Killing an agent whose worktree holds commits on a detached HEAD, in the real program and from
// the keyboard: the commits are kept on a branch named after the agent, and the page names that
// branch. The agent program is the fake one of tests/support/fake_bin; the workspace is a fresh
// git repository. Screenshots go to tests/e2e/artifacts/removal-*.png.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import { commitFile, git, gitIdentity, makeRepository } from './lib/git.mjs';
import { KEY, launchApp, repositoryRoot, slow, waitFor } from './lib/vorn.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');

test('killing an agent with commits on a detached HEAD keeps them on a branch the page names', { timeout: slow * 4 }, async () => {
  const app = await launchApp({
    name: 'removal',
    env: { PATH: `${fakeBin}:${process.env.PATH}`, FAKE_AGENT_MODE: 'echo' },
  });
  try {
    const env = { ...app.folders.env, ...gitIdentity };
    const repository = path.join(app.folders.root, 'work', 'kept');
    makeRepository(repository, env);
    await app.waitForPage();
    await app.listen('agent-removed');
    const spawned = await app.invoke('spawn_agent', {
      workspace: repository, instruction: '', name: 'Detacher', agentType: 'ClaudeCode',
    });
    assert.equal(spawned.ok, true, String(spawned.value));
    const agent = spawned.value;
    const row = `[data-agent-id="${agent.id}"]`;
    await app.waitForText(row, 'Ready', 'the row\'s status');

    // The agent leaves its branch and commits on a detached HEAD.
    git(agent.worktree_path, env, 'switch', '-q', '--detach');
    commitFile(agent.worktree_path, env, 'detached.txt', 'work\n', 'work on a detached HEAD');
    const commit = git(agent.worktree_path, env, 'rev-parse', 'HEAD');

    // Every toast shown from now on, so a short-lived one is not missed on a loaded machine.
    await app.exec(`window.__toastsSeen = [];
      new MutationObserver(() => {
        for (const toast of document.querySelectorAll('[role="status"]'))
          if (!window.__toastsSeen.includes(toast.textContent)) window.__toastsSeen.push(toast.textContent);
      }).observe(document.body, { childList: true, subtree: true, characterData: true });`);

    // From the start of the page (the agent's terminal, focused when it is selected, keeps Tab
    // for its program), Tab walks to the row's kill button.
    await app.exec('document.activeElement?.blur();');
    await app.tabTo(`${row} button[aria-label="Kill agent"]`);
    await app.press(KEY.ENTER);
    // The committed file on the agent's HEAD is work at risk: the question comes first.
    await waitFor(async () => (await app.text('[role="dialog"]'))?.includes('Kill anyway?'), {
      timeout: slow, what: 'the question about the committed work',
    });
    await app.tabTo('[role="dialog"] button', { label: 'Kill' });
    await app.press(KEY.ENTER);

    await app.waitForEvent('agent-removed', { where: (payload) => payload.agent_id === agent.id, timeout: slow });
    const kept = `vorn/${agent.id}-detached`;
    const note = `The agent's commits outside its branch are kept on branch ${kept}`;
    await waitFor(() => app.exec('return window.__toastsSeen.includes(arguments[0]);', note), {
      timeout: slow, what: 'the note naming the kept branch',
    });
    await app.screenshot('removal-kept-branch');
    assert.equal(git(repository, env, 'rev-parse', kept), commit);
  } finally {
    await app.close();
  }
});
