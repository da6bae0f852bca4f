// The page as a user meets it in the real program: the layout reset, the shortcuts while a
// terminal has the focus, the shell terminal of a second agent, and a reload of the page (what the
// desktop layer does after its web process crashed) with agents running. The agents and the shell
// are the fake programs of tests/support/fake_bin. Screenshots go to tests/e2e/artifacts/page-*.png.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { holdClipboard, isolatedFolders, launchApp, repositoryRoot, slow, waitFor } from './lib/vorn.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');
// WebDriver's key codes.
const CONTROL = '\uE009';
const ESCAPE = '\uE00C';
const ENTER = '\uE007';

function git(cwd, env, ...args) {
  return execFileSync('git', args, { cwd, env, encoding: 'utf8' }).trim();
}

function makeRepository(folder, env) {
  fs.mkdirSync(folder, { recursive: true });
  git(folder, env, 'init', '-q', '-b', 'main');
  git(folder, env, 'config', 'user.email', 'e2e@example.com');
  git(folder, env, 'config', 'user.name', 'E2E');
  fs.writeFileSync(path.join(folder, 'readme.txt'), 'hello\n');
  git(folder, env, 'add', '.');
  git(folder, env, 'commit', '-q', '-m', 'start');
}

/** Each group of the dock: its first tab's kind and its width. */
function groupWidths(app) {
  return app.exec(`return [...document.querySelectorAll('.dv-groupview')].map((group) => [
    group.querySelector('.dv-tab')?.getAttribute('data-panel-type') ?? null,
    Math.round(group.getBoundingClientRect().width),
  ]);`);
}

/** Waits for the default layout as it stands without a workspace agent selected. */
function waitForDefaultLayout(app, what) {
  return waitFor(
    async () => {
      const groups = await groupWidths(app);
      const width = (kind) => groups.find(([found]) => found === kind)?.[1] ?? -1;
      return width('agents') === 300 && width('chat') > 300 && width('diff') === 0 ? groups : null;
    },
    { timeout: slow, what },
  );
}

/** True when the element at the middle of the selector's first match is that element or inside it. */
function hitTest(app, css) {
  return app.exec(`const target = document.querySelector(arguments[0]);
    if (!target) return false;
    const r = target.getBoundingClientRect();
    const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
    return r.width > 0 && r.height > 0 && target.contains(hit);`, css);
}

describe('the page', () => {
  const folders = isolatedFolders('page');
  const layoutsFile = path.join(folders.data, 'vorn', 'layouts.json');
  const inputLog = path.join(folders.root, 'agent-input.jsonl');
  const shellRecord = path.join(folders.root, 'pwsh-record');
  const agentRecord = path.join(folders.root, 'agent-record.json');
  const env = {
    PATH: `${fakeBin}:${process.env.PATH}`,
    FAKE_AGENT_MODE: 'echo',
    FAKE_AGENT_INPUT: inputLog,
    FAKE_PWSH_RECORD: shellRecord,
    // Rewritten by every start of an agent program: a resumed agent would show here.
    FAKE_AGENT_RECORD: agentRecord,
  };
  const repository = path.join(folders.root, 'work', 'shop');
  let app;
  const agents = [];

  const start = async () => {
    app = await launchApp({ name: 'page', folders, env });
    await app.waitForPage();
    await app.listen('agent-removed');
  };
  const spawn = async (name) => {
    const spawned = await app.invoke('spawn_agent', { workspace: repository, instruction: '', name, agentType: 'ClaudeCode' });
    assert.equal(spawned.ok, true, String(spawned.value));
    await waitFor(() => app.text(`[data-agent-id="${spawned.value.id}"]`), { timeout: slow, what: `${name}'s row` });
    return spawned.value;
  };
  /** The conversation terminal's screen as text, escapes included. */
  const conversation = (agent) =>
    app.exec('const t = window.__xterm_serialize_addons?.[arguments[0]]; return t ? t.serialize() : "";', agent.id);
  const terminalFocused = () => app.exec('return document.activeElement?.classList.contains("xterm-helper-textarea") ?? false');
  /** Selects the agent by a click on its row and waits for its conversation to show its output. */
  const open = async (agent, marker = 'READY') => {
    await app.click(`[data-agent-id="${agent.id}"]`);
    await waitFor(async () => (await conversation(agent)).includes(marker), { timeout: slow, what: `${agent.name}'s output` });
  };
  const typeIntoConversation = async (agent, line) => {
    // The terminal takes the focus once it shows; on a loaded machine the window itself may take
    // it back late, so click into it as a user would.
    const focused = await waitFor(terminalFocused, { timeout: 5_000 }).catch(() => false);
    if (!focused) await app.click('.dv-groupview:has(.dv-tab[data-panel-type="chat"]) .xterm-screen');
    await waitFor(terminalFocused, { timeout: slow, what: 'the conversation terminal\'s focus' });
    await app.type(line);
    await app.keys(ENTER);
    await waitFor(async () => (await conversation(agent)).includes(`got:${line}`), { timeout: slow, what: `the echo of ${line}` });
  };
  const paletteOpen = () =>
    app.exec(`return document.querySelector('[aria-label="Command palette"]') !== null
      && document.activeElement?.placeholder === 'Type a command...';`);

  before(async () => {
    makeRepository(repository, folders.env);
    await start();
  }, { timeout: slow * 2 });

  after(async () => {
    await app?.close();
    folders.remove();
  });

  test('View › Reset Layout gives the default layout at once, clickable, and a save of it comes back whole', { timeout: slow * 4 }, async () => {
    await waitForDefaultLayout(app, 'the default layout at start');
    await app.clickText('[role="menubar"] [role="menuitem"]', 'View');
    await app.clickText('[role="menu"] [role="menuitem"]', 'Reset Layout');
    const groups = await waitForDefaultLayout(app, 'the default layout after the reset');
    assert.deepEqual(groups.map(([kind]) => kind), ['agents', 'chat', 'diff', 'run']);
    await app.screenshot('page-reset-layout');
    // Clickable: the Agents tab's new-agent button opens its menu.
    assert.equal(await hitTest(app, 'button[aria-label="New agent"]'), true);
    await app.click('button[aria-label="New agent"]');
    await waitFor(async () => (await app.text('[role="menu"]'))?.includes('Free Agent'), { what: 'the new-agent menu' });
    await app.keys(ESCAPE);
    await waitFor(async () => (await app.text('[role="menu"]')) === null, { what: 'the new-agent menu to close' });
    const reset = JSON.parse(fs.readFileSync(layoutsFile, 'utf8'));
    assert.deepEqual(reset, { presets: {}, activePreset: 'default' });

    // Saved through the palette, the reset layout has a size and comes back at the next start.
    await app.keys(CONTROL, 'k');
    await waitFor(paletteOpen, { what: 'the palette' });
    await app.type('save current');
    await app.keys(ENTER);
    await waitFor(() => app.exec('return document.activeElement?.value === "default";'), { what: 'the Save Layout prompt' });
    await app.keys(ENTER);
    const saved = await waitFor(() => {
      const record = JSON.parse(fs.readFileSync(layoutsFile, 'utf8'));
      return record.presets.default ? record : null;
    }, { what: 'the saved preset' });
    assert.ok(saved.presets.default.data.grid.width > 0 && saved.presets.default.data.grid.height > 0);
    await app.close();
    await start();
    await waitForDefaultLayout(app, 'the saved layout at the next start');
    assert.equal(await hitTest(app, 'button[aria-label="New agent"]'), true);
    await app.screenshot('page-saved-layout-restarted');
  });

  test('Ctrl+K in a focused terminal opens the palette, and the agent receives nothing of it', { timeout: slow * 3 }, async () => {
    agents.push(await spawn('First'));
    const [first] = agents;
    await open(first);
    await typeIntoConversation(first, 'before');
    await app.keys(CONTROL, 'k');
    await waitFor(paletteOpen, { what: 'the palette over the terminal' });
    await app.screenshot('page-palette-over-terminal');
    await app.keys(ESCAPE);
    await waitFor(async () => !(await app.exec('return document.querySelector(\'[aria-label="Command palette"]\') !== null;')), {
      what: 'the palette to close',
    });
    await typeIntoConversation(first, 'after');
    const lines = fs.readFileSync(inputLog, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
    assert.deepEqual(lines, ['before', 'after']);
  });

  test('the shell terminal shows for a second agent selected in the sidebar', { timeout: slow * 3 }, async () => {
    agents.push(await spawn('Second'));
    const [first, second] = agents;
    await app.click('.dv-tab[data-panel-type="terminal"]');
    const shownShell = () =>
      app.exec(`return [...document.querySelectorAll('.dv-groupview .xterm')]
        .filter((term) => term.getClientRects().length > 0)
        .map((term) => term.querySelector('.xterm-rows')?.textContent ?? '')
        .find((text) => text.includes('PS READY')) ?? null;`);
    await waitFor(shownShell, { timeout: slow, what: 'the first agent\'s shell' });
    assert.equal(fs.readFileSync(shellRecord, 'utf8').split('\n')[0], first.worktree_path);
    fs.rmSync(shellRecord);

    // Selecting another agent makes the sidebar's group the active one; the Terminal tab stays
    // the shown tab of its own group, so the second agent's shell starts and shows.
    await app.click(`[data-agent-id="${second.id}"]`);
    await waitFor(() => fs.existsSync(shellRecord), { timeout: slow, what: 'the second agent\'s shell to start' });
    assert.equal(fs.readFileSync(shellRecord, 'utf8').split('\n')[0], second.worktree_path);
    await waitFor(shownShell, { timeout: slow, what: 'the second agent\'s shell on screen' });
    await app.screenshot('page-second-shell');
    await app.click('.dv-tab[data-panel-type="chat"]');
  });

  test('a reload of the page lists the running agents, which take typing and can be killed', { timeout: slow * 3 }, async () => {
    const [first, second] = agents;
    // The session as the autosave keeps it: the restore after the reload must not start the
    // running agents again over themselves.
    const saved = await app.invoke('persist_session', { titles: {}, buffers: {} });
    assert.equal(saved.ok, true, String(saved.value));
    await app.reload();
    await app.listen('agent-removed');
    for (const agent of agents) {
      await waitFor(() => app.text(`[data-agent-id="${agent.id}"]`), { timeout: slow, what: `${agent.name}'s row after the reload` });
    }
    await app.screenshot('page-reloaded');
    // The reloaded terminal starts empty and shows the output from then on.
    await app.click(`[data-agent-id="${first.id}"]`);
    await waitFor(() => app.exec('return Boolean(window.__xterm_serialize_addons?.[arguments[0]]);', first.id), {
      timeout: slow,
      what: 'the first agent\'s terminal',
    });
    await typeIntoConversation(first, 'after reload');
    await waitFor(async () => !(await app.text('body')).includes('Reconnecting to agents...'), { what: 'the restore to end' });
    await app.screenshot('page-reloaded-conversation');
    // A resumed agent starts with --continue (no session id); the title's one-shot run may have
    // written the record since, but no agent program was started again.
    assert.doesNotMatch(fs.readFileSync(agentRecord, 'utf8'), /"--continue"|"--resume"/);
    assert.doesNotMatch(await conversation(first), /READY/);

    await app.hover(`[data-agent-id="${second.id}"]`);
    await app.click(`[data-agent-id="${second.id}"] button[aria-label="Kill agent"]`);
    // The worktree is clean (the agent settings file is excluded from git), so the kill asks nothing.
    await app.waitForEvent('agent-removed', { where: (payload) => payload.agent_id === second.id });
    await waitFor(async () => (await app.text(`[data-agent-id="${second.id}"]`)) === null, { what: 'the row to go' });
  });

  // Last: after a right click WebKitWebDriver keeps reporting the right button as held, and the
  // dock's tabs, which act on pointerdown, then ignore the real pointer.
  test('Paste in the conversation terminal\'s context menu types the text of the X clipboard, or an image\'s saved path', { timeout: slow * 3 }, async () => {
    const [first] = agents;
    const terminal = '.dv-groupview:has(.dv-tab[data-panel-type="chat"]) .xterm-screen';
    const pasteFromMenu = async () => {
      await app.rightClick(terminal);
      await app.clickText('[role="menu"] [role="menuitem"]', 'Paste');
    };

    const text = 'from the clipboard';
    let owner = await holdClipboard('UTF8_STRING', text);
    try {
      await pasteFromMenu();
      await waitFor(async () => (await conversation(first)).includes(text), { timeout: slow, what: 'the pasted text in the terminal' });
      await app.screenshot('page-context-menu-paste');
      await app.keys(ENTER);
      await waitFor(async () => (await conversation(first)).includes(`got:${text}`), { timeout: slow, what: 'the agent to get the text' });
    } finally {
      owner.kill();
    }

    owner = await holdClipboard('image/png', fs.readFileSync(path.join(repositoryRoot, 'desktop/icons/16x16.png')));
    try {
      await pasteFromMenu();
      // Typed without an Enter: sent, the line reaches the agent whole, however the screen wraps it.
      await waitFor(async () => (await conversation(first)).includes('.png'), { timeout: slow, what: 'the saved image\'s path in the terminal' });
      await app.screenshot('page-context-menu-paste-image');
      await app.keys(ENTER);
      const saved = await waitFor(() => {
        const lines = fs.readFileSync(inputLog, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
        return lines.at(-1).match(/^'(.*\/vorn-[0-9a-f-]{36}\.png)'$/)?.[1];
      }, { timeout: slow, what: 'the agent to get the image\'s path' });
      assert.deepEqual([...fs.readFileSync(saved).subarray(0, 4)], [0x89, 0x50, 0x4e, 0x47]);
    } finally {
      owner.kill();
    }
  });
});
