// The session's round trip through the real program: two workspace agents are spawned, typed into
// and one has its work committed; the window's Close asks, "Save and Exit" saves and ends the
// program; the next start resumes both agents in their worktrees with their terminal contents and
// git state. Then the settings, about and welcome views. The agent programs are the fake ones of
// tests/support/fake_bin. Screenshots go to tests/e2e/artifacts/session-*.png.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import { git, makeRepository } from './lib/git.mjs';
import { isolatedFolders, launchApp, repositoryRoot, slow, waitFor } from './lib/vorn.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');

/** WebDriver helpers over one running program. */
function helpers(app) {
  const find = async (using, value) => Object.values(await app.wd('POST', app.session('/element'), { using, value }))[0];
  return {
    click: async (css) => app.wd('POST', app.session(`/element/${await find('css selector', css)}/click`), {}),
    clickButton: async (label) =>
      app.wd('POST', app.session(`/element/${await find('xpath', `//button[starts-with(normalize-space(), "${label}")]`)}/click`), {}),
    /** Opens a menu of the menu bar and chooses one of its items. */
    menu: async (menu, item) => {
      await app.wd('POST', app.session(`/element/${await find('xpath', `//button[@role="menuitem" and normalize-space()="${menu}"]`)}/click`), {});
      const row = await waitFor(() => find('xpath', `//div[@role="menuitem"][span[normalize-space()="${item}"]]`).catch(() => null), { what: item });
      await app.wd('POST', app.session(`/element/${row}/click`), {});
    },
    dialogText: () => app.exec('return document.querySelector(\'[role="dialog"]\')?.textContent ?? null'),
    /** The visible text of the xterm screen that shows `marker`, or null. */
    screenWith: (marker) =>
      app.exec(
        `return [...document.querySelectorAll('.xterm-rows')].map((rows) => rows.textContent)
           .find((content) => content.includes(arguments[0])) ?? null;`,
        marker,
      ),
    agents: async () => (await app.invoke('get_agents', {})).value,
  };
}

describe('session save and resume', () => {
  const folders = isolatedFolders('session');
  const env = { PATH: `${fakeBin}:${process.env.PATH}`, FAKE_AGENT_MODE: 'echo' };
  const repository = path.join(folders.root, 'work', 'shop');
  const sessionFile = path.join(folders.data, 'vorn', 'session.json');
  let app;
  let first;
  let second;

  after(async () => {
    await app?.close();
    folders.remove();
  });

  test('two agents are spawned, typed into, one committed, and saved on close', { timeout: slow * 4 }, async () => {
    makeRepository(repository, folders.env, { content: 'one\n' });
    app = await launchApp({ name: 'session-1', folders, env });
    await app.waitForPage();
    const ui = helpers(app);
    await app.listen('agent-output');

    const spawn = async (name) => {
      const answer = await app.invoke('spawn_agent', { workspace: repository, instruction: '', name });
      assert.equal(answer.ok, true, String(answer.value));
      return answer.value;
    };
    first = await spawn('First');
    second = await spawn('Second');
    for (const [agent, line] of [[first, 'hello from one'], [second, 'hello from two']]) {
      await app.waitForEvent('agent-output', { timeout: slow, where: (e) => e.agent_id === agent.id && e.data.includes('READY') });
      assert.equal((await app.invoke('write_pty', { agentId: agent.id, data: `${line}\n` })).ok, true);
      await app.waitForEvent('agent-output', { timeout: slow, where: (e) => e.agent_id === agent.id && e.data.includes(`got:${line}`) });
    }

    // The first agent's conversation terminal is open (saved as its screen); the second's never
    // was (saved as its raw output).
    await ui.click(`[data-agent-id="${first.id}"]`);
    await waitFor(() => ui.screenWith('got:hello from one'), { timeout: slow, what: 'the first conversation' });

    // The first agent's work, committed on its branch.
    fs.writeFileSync(path.join(first.worktree_path, 'feature.txt'), 'new work\n');
    const committed = await app.invoke('commit_changes', { agentId: first.id, message: 'Add feature', files: null });
    if (!committed.ok && String(committed.value) === 'Command commit_changes not found') {
      git(first.worktree_path, folders.env, 'add', '.');
      git(first.worktree_path, folders.env, 'commit', '-q', '-m', 'Add feature');
    } else {
      assert.equal(committed.ok, true, String(committed.value));
    }
    const commit = git(first.worktree_path, folders.env, 'rev-parse', 'HEAD');
    const recordedFirst = (await ui.agents()).find((agent) => agent.id === first.id);
    // And work not committed yet.
    fs.writeFileSync(path.join(first.worktree_path, 'draft.txt'), 'still drafting\n');
    // A larger font size, kept in the preferences.
    const preferences = (await app.invoke('get_preferences', {})).value;
    assert.equal((await app.invoke('save_preferences', { preferences: { ...preferences, fontSize: 16 } })).ok, true);

    // Close the window as the title bar's button does: both agents run, so the page asks.
    await ui.click('[aria-label="Window controls"] button[aria-label="Close"]');
    await waitFor(async () => (await ui.dialogText())?.includes('2 agents are still running'), {
      timeout: slow,
      what: 'the close question',
    });
    await app.screenshot('session-close-question');
    // The program may end before WebDriver has answered the click that ends it.
    await ui.clickButton('Save and Exit').catch(() => {});
    assert.equal(await app.waitForExit({ timeout: slow }), 0);
    await app.close();

    const saved = JSON.parse(fs.readFileSync(sessionFile, 'utf8'));
    assert.deepEqual(saved.agents.map((agent) => agent.info.id), [first.id, second.id]);
    assert.equal(saved.agents[0].info.git_status, recordedFirst.git_status);
    assert.equal(saved.agents[0].terminal_buffer.length, 1);
    assert.match(saved.agents[0].terminal_buffer[0], /got:hello from one/);
    assert.match(saved.agents[1].terminal_buffer.join(''), /got:hello from two/);
    assert.ok(fs.existsSync(first.worktree_path) && fs.existsSync(second.worktree_path));
    assert.equal(git(first.worktree_path, folders.env, 'rev-parse', 'HEAD'), commit);
    first.recorded = recordedFirst;
  });

  test('the next start resumes both agents in their worktrees with their screens and git state', { timeout: slow * 4 }, async () => {
    app = await launchApp({ name: 'session-2', folders, env });
    await app.waitForPage();
    await app.keepStatusTexts();
    const ui = helpers(app);
    const resumed = await waitFor(async () => {
      const agents = await ui.agents();
      return agents.length === 2 ? agents : null;
    }, { timeout: slow, what: 'both agents to be resumed' });
    const byId = Object.fromEntries(resumed.map((agent) => [agent.id, agent]));
    for (const agent of [first, second]) {
      assert.ok(byId[agent.id], `agent ${agent.name} was not resumed`);
      assert.equal(byId[agent.id].worktree_path, agent.worktree_path);
      assert.equal(byId[agent.id].worktree_branch, agent.worktree_branch);
      assert.equal(byId[agent.id].source_branch, 'main');
    }
    for (const key of ['git_status', 'commit_hash']) assert.equal(byId[first.id][key], first.recorded[key]);
    await waitFor(() => app.statusShown('2 resumed'), { timeout: slow, what: 'the status line' });

    // The stored font size applies to the page's text and the terminals.
    assert.equal(await app.exec('return document.documentElement.style.getPropertyValue("--font-scale")'), String(16 / 13));

    for (const [agent, line] of [[first, 'got:hello from one'], [second, 'got:hello from two']]) {
      await ui.click(`[data-agent-id="${agent.id}"]`);
      const screen = await waitFor(async () => {
        const text = await ui.screenWith(line);
        return text?.includes('Session restored') ? text : null;
      }, { timeout: slow, what: `the restored screen of ${agent.name}` });
      assert.ok(screen.indexOf(line) < screen.indexOf('Session restored'));
      assert.equal(await app.exec('return getComputedStyle(document.querySelector(".xterm-rows")).fontSize'), '16px');
      await app.screenshot(`session-resumed-${agent.name.toLowerCase()}`);
    }

    // The resumed agent's committed and uncommitted work is listed as soon as it is back, with
    // nothing asked of the user.
    await ui.click(`[data-agent-id="${first.id}"]`);
    await waitFor(async () => {
      const list = await app.text('[data-testid="source-control"] [role="listbox"]');
      return list?.includes('feature.txt') && list.includes('draft.txt');
    }, { timeout: slow, what: 'the resumed agent\'s changes in source control' });
    const list = await app.text('[data-testid="source-control"] [role="listbox"]');
    assert.match(list, /Uncommitted\s*\(1\)/i);
    assert.match(list, /Committed\s*\(1\)/i);
    await app.screenshot('session-resumed-changes');
  });
  test('an agent whose resume fails stays listed and saved across a save and a restart', { timeout: slow * 6 }, async () => {
    // Leave the resumed session as the user would: Save and Exit.
    let ui = helpers(app);
    const closeAndSave = async (question) => {
      await ui.click('[aria-label="Window controls"] button[aria-label="Close"]');
      await waitFor(async () => (await ui.dialogText())?.includes(question), { timeout: slow, what: 'the close question' });
      await ui.clickButton('Save and Exit').catch(() => {});
      assert.equal(await app.waitForExit({ timeout: slow }), 0);
      await app.close();
    };
    await closeAndSave('2 agents are still running');
    // The second agent's saved conversation id is one Vorn refuses to hand to the agent program.
    const file = JSON.parse(fs.readFileSync(sessionFile, 'utf8'));
    assert.deepEqual(file.agents.map((agent) => agent.info.id), [first.id, second.id]);
    file.agents.find((agent) => agent.info.id === second.id).session_id = 'not a session id';
    fs.writeFileSync(sessionFile, JSON.stringify(file, null, 2));

    const failedRow = `[data-failed-agent-id="${second.id}"]`;
    const startAndSeeTheFailure = async (name) => {
      app = await launchApp({ name, folders, env });
      await app.waitForPage();
      await app.keepStatusTexts();
      ui = helpers(app);
      await waitFor(async () => (await ui.agents()).length === 1, { timeout: slow, what: 'the first agent to be resumed' });
      const text = await waitFor(
        () => app.exec('return document.querySelector(arguments[0])?.textContent ?? null', failedRow),
        { timeout: slow, what: 'the failed row' },
      );
      assert.match(text, /Failed: Invalid session id /);
      assert.match(text, /Retry/);
      assert.match(text, /Remove/);
      await waitFor(() => app.statusShown('1 resumed, 1 could not be resumed'), {
        timeout: slow,
        what: 'the status line',
      });
    };
    await startAndSeeTheFailure('session-3');
    await app.screenshot('session-failed-resume');
    // A retry that fails again keeps the row.
    await ui.click(`${failedRow} button[aria-label^="Retry"]`);
    await waitFor(() => app.statusShown(`${second.name} could not be resumed`), { timeout: slow, what: "the retry" });
    assert.ok(await app.exec('return document.querySelector(arguments[0]) !== null', failedRow));

    // Saved on close, and its worktree spared by the clean-up at start.
    await closeAndSave('1 agent is still running');
    const kept = JSON.parse(fs.readFileSync(sessionFile, 'utf8'));
    assert.deepEqual(kept.agents.map((agent) => agent.info.id), [first.id, second.id]);
    assert.match(kept.agents.find((agent) => agent.info.id === second.id).terminal_buffer.join(''), /got:hello from two/);
    assert.equal(kept.version, 1);
    assert.ok(fs.existsSync(second.worktree_path));

    // Still there at the next start; removing it asks, then deletes its worktree and drops it.
    await startAndSeeTheFailure('session-4');
    await ui.click(`${failedRow} button[aria-label^="Remove"]`);
    await waitFor(async () => (await ui.dialogText())?.includes('Could not check for uncommitted work'), { timeout: slow, what: 'the removal question' });
    await app.screenshot('session-failed-resume-remove');
    await ui.clickButton('Kill');
    await waitFor(() => app.exec('return document.querySelector(arguments[0]) === null', failedRow), { timeout: slow, what: 'the row to go' });
    assert.ok(!fs.existsSync(second.worktree_path));
    await closeAndSave('1 agent is still running');
    const after = JSON.parse(fs.readFileSync(sessionFile, 'utf8'));
    assert.deepEqual(after.agents.map((agent) => agent.info.id), [first.id]);
  });

  test('a resume whose program fails at once is not resumed, and "Kill and Exit" keeps it for the next start', { timeout: slow * 6 }, async () => {
    // The saved first agent's program ends at once with a failure, as one whose conversation is
    // gone does; a program started later behaves.
    const modeFile = path.join(folders.root, 'agent-mode');
    fs.writeFileSync(modeFile, 'exit');
    const failing = {
      ...env,
      FAKE_AGENT_MODE_FILE: modeFile,
      FAKE_AGENT_PRINT: 'Resuming\r\nNo conversation found with session ID: abc\r\n',
      FAKE_AGENT_EXIT: '1',
    };
    app = await launchApp({ name: 'session-5', folders, env: failing });
    await app.waitForPage();
    await app.keepStatusTexts();
    let ui = helpers(app);
    const failedRow = `[data-failed-agent-id="${first.id}"]`;
    const text = await waitFor(
      () => app.exec('return document.querySelector(arguments[0])?.textContent ?? null', failedRow),
      { timeout: slow, what: 'the not resumed row' },
    );
    assert.match(text, /No conversation found with session ID: abc/);
    assert.match(text, /Retry/);
    // Only the agents that live count as resumed.
    await waitFor(() => app.statusShown('1 could not be resumed'), {
      timeout: slow,
      what: 'the status line',
    });
    assert.equal(await app.statusShown('1 resumed'), false);
    assert.deepEqual(await ui.agents(), []);
    await app.screenshot('session-resume-ended-at-once');

    // A running agent, and the close question's "Kill and Exit".
    fs.writeFileSync(modeFile, 'echo');
    await app.listen('agent-output');
    const third = (await app.invoke('spawn_agent', { workspace: repository, instruction: '', name: 'Third' })).value;
    await app.waitForEvent('agent-output', { timeout: slow, where: (e) => e.agent_id === third.id && e.data.includes('READY') });
    await ui.click('[aria-label="Window controls"] button[aria-label="Close"]');
    await waitFor(async () => (await ui.dialogText())?.includes('1 agent is still running'), { timeout: slow, what: 'the close question' });
    await ui.clickButton('Kill and Exit').catch(() => {});
    assert.equal(await app.waitForExit({ timeout: slow }), 0);
    await app.close();
    const kept = JSON.parse(fs.readFileSync(sessionFile, 'utf8'));
    assert.deepEqual(kept.agents.map((agent) => agent.info.id), [first.id]);

    // The next start brings it back in its worktree.
    app = await launchApp({ name: 'session-6', folders, env: { ...failing, FAKE_AGENT_MODE_FILE: modeFile } });
    await app.waitForPage();
    ui = helpers(app);
    const resumed = await waitFor(async () => (await ui.agents()).find((agent) => agent.id === first.id) ?? null, {
      timeout: slow,
      what: 'the kept agent to be resumed',
    });
    assert.equal(resumed.worktree_path, first.worktree_path);
    await app.screenshot('session-kept-after-kill-and-exit');
  });
});

describe('settings, about and welcome views', () => {
  let app;

  after(async () => {
    await app?.close();
  });

  test('the welcome card greets a fresh start; settings and about open from the menus', { timeout: slow * 3 }, async () => {
    app = await launchApp({ name: 'session-views' });
    await app.waitForPage({ keepWelcome: true });
    const ui = helpers(app);
    await waitFor(async () => (await ui.dialogText())?.includes('Welcome to Vorn'), { timeout: slow, what: 'the welcome card' });
    await app.screenshot('session-welcome');
    await ui.clickButton("Get Started");
    await waitFor(async () => (await ui.dialogText()) === null, { what: 'the card to go' });
    assert.equal(await app.exec('return localStorage.getItem("vorn_welcomed")'), 'true');

    await ui.menu('File', 'Settings');
    await waitFor(async () => (await ui.dialogText())?.includes('Reset all to defaults'), { timeout: slow, what: 'the settings view' });
    await app.screenshot('session-settings');
    await ui.click('[role="dialog"] button[aria-label="Close"]');
    await waitFor(async () => (await ui.dialogText()) === null, { what: 'the settings view to close' });

    await ui.menu('Help', 'About Vorn');
    await waitFor(async () => (await ui.dialogText())?.includes('v0.1.5'), { timeout: slow, what: 'the about view' });
    await app.screenshot('session-about');
  });
});
