// Bringing work back through a forge and a pull, in the real program: an agent's branch is pushed
// and its pull request opened through the fake gh (the remote's address is GitHub's, pushes go to
// a local bare repository); a pull that stops on conflicts is handed to a new agent, then aborted.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { commitFile, git } from './lib/git.mjs';
import { isolatedFolders, KEY, launchApp, repositoryRoot, slow, waitFor } from './lib/vorn.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');

describe('pushes, pull requests and pulls', () => {
  let folders;
  let env;
  let app;
  let workspace;
  let bare;
  let forgeLog;

  before(async () => {
    folders = isolatedFolders('forge');
    forgeLog = path.join(folders.tmp, 'forge.log');
    env = {
      ...folders.env,
      PATH: `${fakeBin}:${process.env.PATH}`,
      FAKE_AGENT_MODE: 'echo',
      FAKE_FORGE_LOG: forgeLog,
      GIT_AUTHOR_NAME: 'E2E',
      GIT_AUTHOR_EMAIL: 'e2e@example.com',
      GIT_COMMITTER_NAME: 'E2E',
      GIT_COMMITTER_EMAIL: 'e2e@example.com',
    };
    bare = path.join(folders.root, 'origin.git');
    workspace = path.join(folders.root, 'work', 'shop');
    git(folders.root, env, 'init', '-q', '--bare', '-b', 'main', bare);
    fs.mkdirSync(workspace, { recursive: true });
    git(workspace, env, 'init', '-q', '-b', 'main');
    git(workspace, env, 'config', 'pull.rebase', 'false');
    commitFile(workspace, env, 'app.txt', 'one\ntwo\nthree\n', 'start');
    git(workspace, env, 'remote', 'add', 'origin', bare);
    git(workspace, env, 'push', '-q', '-u', 'origin', 'main');
    // Detection reads the fetch address; pushes use the push address and stay on this machine.
    git(workspace, env, 'config', 'remote.origin.pushurl', bare);
    git(workspace, env, 'config', 'remote.origin.url', 'https://github.com/vorn-test/shop.git');

    app = await launchApp({ name: 'forge', env, folders });
    await app.waitForPage();
    for (const event of ['agent-spawned', 'git-status-changed', 'pr-created', 'agent-output', 'agent-state-changed']) {
      await app.listen(event);
    }
  }, { timeout: slow * 2 });

  after(async () => {
    await app?.close();
    if (!process.env.VORN_E2E_KEEP) folders?.remove();
  });

  test('an agent\'s branch is pushed and its pull request opened through gh', { timeout: slow * 2 }, async () => {
    const spawned = await app.invoke('spawn_agent', { workspace, instruction: '', name: 'Agent Elephant' });
    assert.equal(spawned.ok, true, String(spawned.value));
    const agent = spawned.value;
    assert.equal(agent.source_branch, 'main');
    commitFile(agent.worktree_path, env, 'feature.txt', 'new feature\n', 'Add the feature');

    const created = await app.invoke('create_pr', { agentId: agent.id, title: null, body: null });
    assert.equal(created.ok, true, String(created.value));
    assert.deepEqual(created.value, {
      success: true,
      url: 'https://github.com/vorn-test/repo/pull/42',
      number: 42,
      title: `Agent Elephant: ${agent.worktree_branch}`,
      error: null,
    });
    // The branch went to the local bare repository, not anywhere on the network.
    assert.equal(git(bare, env, 'rev-parse', agent.worktree_branch), git(agent.worktree_path, env, 'rev-parse', 'HEAD'));

    const status = await app.waitForEvent('git-status-changed', { where: (info) => info.id === agent.id });
    assert.equal(status.git_status, 'PrCreated');
    assert.equal(status.pr_url, 'https://github.com/vorn-test/repo/pull/42');
    const announced = await app.waitForEvent('pr-created');
    assert.deepEqual(announced, { agent_id: agent.id, pr_url: 'https://github.com/vorn-test/repo/pull/42', pr_number: 42 });

    const calls = fs.readFileSync(forgeLog, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
    assert.equal(calls.length, 1);
    assert.deepEqual(calls[0].argv, [
      'pr', 'create', '--base', 'main', '--head', agent.worktree_branch,
      '--title', `Agent Elephant: ${agent.worktree_branch}`, '--body', 'Changes by agent: Agent Elephant',
    ]);
    assert.equal(calls[0].cwd, workspace);
    assert.equal(calls[0].stdin, '/dev/null');
    assert.equal(calls[0].session_leader, true);

    const listed = (await app.invoke('get_agents', {})).value.find((info) => info.id === agent.id);
    assert.equal(listed.git_status, 'PrCreated');
    assert.equal((await app.invoke('remove_agent', { agentId: agent.id })).ok, true);
  });

  test('an agent keeps its pull request when its program ends (Ctrl+D in its terminal)', { timeout: slow * 2 }, async () => {
    const spawned = await app.invoke('spawn_agent', { workspace, instruction: '', name: 'Agent Giraffe' });
    assert.equal(spawned.ok, true, String(spawned.value));
    const agent = spawned.value;
    commitFile(agent.worktree_path, env, 'giraffe.txt', 'tall\n', 'Add the giraffe');
    const created = await app.invoke('create_pr', { agentId: agent.id, title: 'Giraffe', body: null });
    assert.equal(created.ok, true, String(created.value));
    const url = created.value.url;

    const panel = '[data-testid="source-control"]';
    await app.click(`[data-agent-id="${agent.id}"]`);
    await app.waitForText(panel, `Pull request${url}`, 'the pull request\'s link');
    const terminalFocused = () => app.exec('return document.activeElement?.classList.contains("xterm-helper-textarea") ?? false');
    const focused = await waitFor(terminalFocused, { timeout: 5_000 }).catch(() => false);
    if (!focused) await app.click('.dv-groupview:has(.dv-tab[data-panel-type="chat"]) .xterm-screen');
    await waitFor(terminalFocused, { timeout: slow, what: 'the conversation terminal\'s focus' });
    // Ctrl+D on an empty line ends the (fake) agent program.
    await app.press(KEY.CONTROL, 'd');
    await app.waitForEvent('agent-state-changed', { timeout: slow, where: (info) => info.id === agent.id && info.state?.type !== 'Init' });
    await app.waitForText(`[data-agent-id="${agent.id}"]`, 'Done', 'the row of the ended agent');

    // The link stays, and Merge and PR stay off; the core's list says the same.
    await app.waitForText(panel, `Pull request${url}`, 'the link after the end');
    for (const label of ['Merge to main', 'Create pull request']) {
      const disabled = await app.exec('return document.querySelector(`button[aria-label="${arguments[0]}"]`)?.disabled;', label);
      assert.equal(disabled, true, label);
    }
    const listed = (await app.invoke('get_agents', {})).value.find((info) => info.id === agent.id);
    assert.equal(listed.git_status, 'PrCreated');
    assert.equal(listed.pr_url, url);
    await app.screenshot('forge-pr-agent-ended');
    assert.equal((await app.invoke('remove_agent', { agentId: agent.id })).ok, true);
  });

  test('a conflicting pull is reported, handed to a new agent and aborted', { timeout: slow * 2 }, async () => {
    // Pulls fetch from the remote's fetch address: the local repository again.
    git(workspace, env, 'config', 'remote.origin.url', bare);
    // Someone else changed the same line and pushed.
    const other = path.join(folders.root, 'other');
    git(folders.root, env, 'clone', '-q', bare, other);
    commitFile(other, env, 'app.txt', 'one\nTWO (theirs)\nthree\n', 'theirs');
    git(other, env, 'push', '-q', 'origin', 'main');
    commitFile(workspace, env, 'app.txt', 'one\nTWO (ours)\nthree\n', 'ours');
    const before = git(workspace, env, 'rev-parse', 'HEAD');

    const pulled = await app.invoke('pull_branch', { workspacePath: workspace });
    assert.equal(pulled.ok, true, String(pulled.value));
    assert.deepEqual(pulled.value, {
      success: false,
      conflicts: [{ file_path: 'app.txt', conflict_type: 'BothModified' }],
      error: null,
    });

    const resolver = await app.invoke('resolve_pull_conflicts', { workspacePath: workspace });
    assert.equal(resolver.ok, true, String(resolver.value));
    assert.equal(resolver.value.name, 'Pull Conflict Resolver');
    assert.equal(resolver.value.workspace_path, workspace);
    assert.equal(resolver.value.worktree_path, null);
    await app.waitForEvent('agent-spawned', { where: (info) => info.id === resolver.value.id });
    await app.waitForEvent('agent-output', {
      timeout: slow,
      where: (payload) => payload.agent_id === resolver.value.id && payload.data.includes('READY'),
    });
    // The resolver is listed in the sidebar under its workspace.
    await waitFor(
      () => app.exec('return document.querySelector(arguments[0])?.textContent ?? ""',
        `[data-agent-id="${resolver.value.id}"]`),
      { timeout: slow, what: 'the resolver\'s row' },
    );
    await app.screenshot('forge-pull-conflict-resolver');

    // Removing the resolver leaves the user's checkout, mid-merge, as it was.
    assert.equal((await app.invoke('remove_agent', { agentId: resolver.value.id })).ok, true);
    assert.ok(fs.existsSync(path.join(workspace, '.git')));
    assert.match(fs.readFileSync(path.join(workspace, 'app.txt'), 'utf8'), /<<<<<<< /);

    const aborted = await app.invoke('abort_pull', { workspacePath: workspace });
    assert.equal(aborted.ok, true, String(aborted.value));
    assert.equal(git(workspace, env, 'rev-parse', 'HEAD'), before);
    assert.equal(git(workspace, env, 'status', '--porcelain'), '');
    const again = await app.invoke('abort_pull', { workspacePath: workspace });
    assert.equal(again.ok, false);
  });
});
