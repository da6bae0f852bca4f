// What keeps the user oriented in the real program, from the keyboard: a question whose OK cannot
// be taken back starts on its safe answer, and the menus' focus commands put the keyboard where
// they say. The agent program is the fake one of tests/support/fake_bin.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { gitIdentity, makeRepository } from './lib/git.mjs';
import { isolatedFolders, KEY, launchApp, repositoryRoot, slow, waitFor } from './lib/vorn.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');

describe('orientation', () => {
  let folders;
  let app;
  let plain;

  const agents = async () => (await app.invoke('get_agents', {})).value;
  const activeElement = () =>
    app.exec(`const e = document.activeElement;
      return e ? { tag: e.tagName, text: e.textContent.trim().slice(0, 60), className: String(e.className).slice(0, 80),
        inChat: !!e.closest('.dv-content-container')?.querySelector('.xterm') } : null;`);

  before(async () => {
    folders = isolatedFolders('orientation');
    app = await launchApp({
      name: 'orientation',
      folders,
      env: {
        ...gitIdentity,
        PATH: `${fakeBin}:${process.env.PATH}`,
        FAKE_AGENT_MODE: 'echo',
        // Commit messages arrive a moment after the dialog opens, as a real agent's do.
        FAKE_AGENT_ONESHOT_REPLIES: JSON.stringify({ 'commit message': 'Write the notes down' }),
        FAKE_AGENT_ONESHOT_DELAY: '1.5',
        // The fake shell notes the terminal size it started with.
        FAKE_PWSH_SIZE: path.join(folders.tmp, 'shell-size.txt'),
      },
    });
    plain = path.join(folders.root, 'work', 'notes');
    fs.mkdirSync(plain, { recursive: true });
    fs.writeFileSync(path.join(plain, 'notes.txt'), 'not under git\n');
    await app.waitForPage();
  }, { timeout: slow * 2 });

  after(async () => {
    await app?.close();
    if (!process.env.VORN_E2E_KEEP) folders?.remove();
  });

  test('Enter on the "No Git Repository" question skips, and never runs git init', { timeout: slow * 3 }, async () => {
    const first = await app.invoke('spawn_agent', { workspace: plain, instruction: '', name: 'Plain Agent', agentType: 'ClaudeCode' });
    assert.equal(first.ok, true, String(first.value));
    await app.waitForText(`[data-agent-id="${first.value.id}"]`, 'Ready', 'the first agent\'s row');

    // "+" on the folder's group asks before spawning, as for any folder without a repository.
    await app.exec('document.querySelector(arguments[0]).focus();', 'button[aria-label="Add agent to notes workspace"]');
    await app.press(KEY.ENTER);
    await app.waitForText('[role="dialog"]', 'No Git Repository', 'the git question');
    await waitFor(() => app.focused('[role="dialog"] button', 'Skip'), {
      timeout: slow, what: 'the keyboard on "Skip"',
    }).catch(async (error) => {
      throw new Error(`${error.message}; focus on ${JSON.stringify(await activeElement())}`);
    });
    await app.screenshot('orientation-git-question');
    await app.press(KEY.ENTER);

    await waitFor(async () => (await agents()).length === 2, { timeout: slow, what: 'the second agent' });
    assert.equal(await app.text('[role="dialog"]'), null);
    assert.equal(fs.existsSync(path.join(plain, '.git')), false, 'git init ran');
  });

  test('every theme keeps the faint texts readable', { timeout: slow * 6 }, async () => {
    // The contrast of an element's text on the first opaque background behind it, as drawn.
    const contrastOf = (css, text = null) => app.exec(`
      const rgb = (value) => (value.match(/[\\d.]+/g) ?? []).map(Number);
      const element = [...document.querySelectorAll(arguments[0])]
        .find((candidate) => arguments[1] === null || candidate.textContent.trim() === arguments[1]);
      if (!element) return null;
      let behind = element;
      let background = null;
      while (behind) {
        const colour = rgb(getComputedStyle(behind).backgroundColor);
        if (colour.length === 3 || (colour.length === 4 && colour[3] === 1)) { background = colour; break; }
        behind = behind.parentElement;
      }
      const luminance = ([r, g, b]) => [r, g, b]
        .map((v) => v / 255).map((v) => (v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4))
        .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
      const [a, b] = [luminance(rgb(getComputedStyle(element).color)), luminance(background)].sort((x, y) => y - x);
      return (a + 0.05) / (b + 0.05);`, css, text);
    const themes = ['Vorn', 'Catppuccin Mocha', 'Nord', 'Gruvbox Dark', 'VS Code Dark+', 'Vorn Light'];
    const openSettings = async () => {
      await app.exec('window.dispatchEvent(new CustomEvent("vorn:show-settings"))');
      await app.waitForText('[role="dialog"]', 'Reset all to defaults', 'the settings view');
    };
    for (const theme of themes) {
      await openSettings();
      await app.clickText('[role="dialog"] [role="group"][aria-label="Theme"] button', theme);
      const slug = theme.toLowerCase().replace(/[^a-z]+/g, '-').replace(/-$/, '');
      const description = await contrastOf('[role="dialog"] section p', 'Color theme for the entire application');
      await app.screenshot(`orientation-theme-${slug}-settings`);
      await app.press(KEY.ESCAPE);
      await waitFor(async () => (await app.text('[role="dialog"]')) === null, { what: 'the settings view to close' });
      const figures = {
        description,
        summary: await contrastOf('[role="contentinfo"] > button'),
        ready: await contrastOf('[data-agent-id]:not([aria-current]) span', 'Ready'),
        selectedReady: await contrastOf('[data-agent-id][aria-current="true"] span', 'Ready'),
      };
      await app.screenshot(`orientation-theme-${slug}`);
      for (const [what, ratio] of Object.entries(figures)) {
        assert.ok(ratio !== null && ratio >= 4.5, `${theme}: ${what} at ${ratio?.toFixed(2)}:1`);
      }
    }
    await openSettings();
    await app.clickText('[role="dialog"] [role="group"][aria-label="Theme"] button', 'Vorn');
    await app.press(KEY.ESCAPE);
  });

  test('the font size box takes 18 typed from the keyboard and the page and terminals follow', { timeout: slow * 2 }, async () => {
    await app.exec('window.dispatchEvent(new CustomEvent("vorn:show-settings"))');
    await app.waitForText('[role="dialog"]', 'Reset all to defaults', 'the settings view');
    await app.tabTo('input[type="number"]');
    await app.press(KEY.CONTROL, 'a');
    await app.type('18');
    await app.press(KEY.TAB);
    await waitFor(async () => (await app.invoke('get_preferences', {})).value?.fontSize === 18, {
      timeout: slow, what: 'the stored size 18',
    });
    assert.equal(await app.exec('return document.querySelector(\'input[type="number"]\').value'), '18');
    await app.screenshot('orientation-font-size-18');
    await app.press(KEY.ESCAPE);
    assert.equal(await app.exec('return document.documentElement.style.getPropertyValue("--font-scale")'), String(18 / 13));
    assert.equal(await app.exec('return getComputedStyle(document.querySelector(".xterm-rows")).fontSize'), '18px');
    // Back to the default for what follows.
    const preferences = (await app.invoke('get_preferences', {})).value;
    await app.invoke('save_preferences', { preferences: { ...preferences, fontSize: 13 } });
    await app.exec('window.dispatchEvent(new CustomEvent("vorn:show-settings"))');
    await app.waitForText('[role="dialog"]', 'Reset all to defaults', 'the settings view');
    await app.tabTo('input[type="number"]');
    await app.press(KEY.CONTROL, 'a');
    await app.type('13');
    await app.press(KEY.ENTER);
    await app.press(KEY.ESCAPE);
    await waitFor(() => app.exec('return document.documentElement.style.getPropertyValue("--font-scale") === "1"'), {
      what: 'the default size again',
    });
  });

  test('Ctrl+Shift+1 and View › Conversation put the keyboard in the conversation', { timeout: slow * 3 }, async () => {
    const inConversation = async () => (await activeElement())?.className.includes('xterm-helper-textarea') ?? false;
    const awayFromConversation = async () => {
      await app.press(KEY.CONTROL, KEY.SHIFT, '2');
      await waitFor(() => app.focused('[data-testid="source-control"] [role="tab"]'), {
        timeout: slow, what: 'the keyboard in source control',
      });
    };

    await awayFromConversation();
    await app.press(KEY.CONTROL, KEY.SHIFT, '1');
    await waitFor(inConversation, { timeout: slow, what: 'the keyboard in the conversation after Ctrl+Shift+1' })
      .catch(async (error) => {
        throw new Error(`${error.message}; focus on ${JSON.stringify(await activeElement())}`);
      });

    await awayFromConversation();
    await app.press(KEY.ALT);
    await waitFor(() => app.exec('return !!document.querySelector(\'[role="menu"]\');'), { what: 'the File menu' });
    for (let step = 0; step < 6; step += 1) {
      if (await app.exec(`return document.querySelector('[role="menubar"] [aria-expanded="true"]')?.textContent === 'View';`)) break;
      await app.press(KEY.ARROW_RIGHT);
    }
    await app.clickText('[role="menuitem"]', 'Conversation');
    await waitFor(inConversation, { timeout: slow, what: 'the keyboard in the conversation after View › Conversation' });
    // Typing reaches the agent: the fake agent echoes the line.
    await app.type('hello there');
    await app.press(KEY.ENTER);
    await app.waitForText('.xterm-rows', 'hello there', 'the echoed line');
  });
  test('the commit dialog keeps its place when the generated message arrives', { timeout: slow * 3 }, async () => {
    const repository = path.join(folders.root, 'work', 'shop');
    makeRepository(repository, { ...folders.env, ...gitIdentity });
    const spawned = await app.invoke('spawn_agent', { workspace: repository, instruction: '', name: 'Shop Agent', agentType: 'ClaudeCode' });
    assert.equal(spawned.ok, true, String(spawned.value));
    const agent = spawned.value;
    await app.waitForText(`[data-agent-id="${agent.id}"]`, 'Ready', 'the shop agent\'s row');
    fs.writeFileSync(path.join(agent.worktree_path, 'app.txt'), 'one\ntwo\nthree\nfour\n');
    await app.click(`[data-agent-id="${agent.id}"]`);
    await app.exec('window.dispatchEvent(new CustomEvent("vorn:diff-refresh"))');
    await app.waitForText('[data-testid="source-control"] [role="listbox"]', 'app.txt', 'the change');
    await waitFor(() => app.exec('return document.querySelector(\'button[aria-label="Commit changes"]\')?.disabled === false;'), {
      timeout: slow, what: 'Commit enabled',
    });
    await app.click('button[aria-label="Commit changes"]');
    const box = () => app.exec(`const panel = document.querySelector('[role="dialog"]');
      if (!panel) return null;
      const rect = panel.getBoundingClientRect();
      return { top: Math.round(rect.top), height: Math.round(rect.height),
        generating: !!panel.querySelector('[role="status"]'), text: panel.querySelector('textarea')?.value ?? null };`);
    const before = await waitFor(async () => {
      const now = await box();
      return now?.generating ? now : null;
    }, { timeout: slow, what: 'the dialog while the message is generated' });
    await app.screenshot('orientation-commit-generating');
    const after = await waitFor(async () => {
      const now = await box();
      return now?.text === 'Write the notes down' ? now : null;
    }, { timeout: slow, what: 'the generated message' });
    await app.screenshot('orientation-commit-generated');
    assert.deepEqual([after.top, after.height], [before.top, before.height]);
    await app.press(KEY.ESCAPE);
  });
  test('the shell starts at the size of its terminal and draws its first prompt once', { timeout: slow * 2 }, async () => {
    await app.press(KEY.CONTROL, KEY.SHIFT, '3');
    const shellScreen = () => app.exec(`const rows = [...document.querySelectorAll('.xterm-rows')]
      .find((candidate) => candidate.textContent.includes('PS READY'));
      return rows ? { text: rows.textContent, rows: rows.children.length } : null;`);
    const shown = await waitFor(shellScreen, { timeout: slow, what: 'the shell\'s first prompt' });
    await app.screenshot('orientation-shell');
    assert.equal(shown.text.split('PS READY').length - 1, 1);
    const sizeFile = path.join(folders.tmp, 'shell-size.txt');
    await waitFor(() => fs.existsSync(sizeFile), { timeout: slow, what: 'the shell\'s size record' });
    const [rows, cols] = fs.readFileSync(sizeFile, 'utf8').trim().split(' ').map(Number);
    assert.equal(rows, shown.rows);
    assert.ok(cols > 0 && cols < 80, `a shell of ${cols} columns in a panel narrower than 80`);
  });
});
