// Where the keyboard is, in the real window: never on the page's body after the ways a user moves
// it (the welcome card, a menu closed with Escape or by a choice, the About and Settings views, the
// panel shortcuts once the shell terminal had it, a restart), in the terminal of each agent made
// with Ctrl+Shift+N, and never behind an open dialog
// (a Commit that fails disables its button while it runs; Enter then does nothing behind). The
// dock's tabs show the focus ring; a menu opened with F10 highlights its first item. Every text
// drawn reads at 4.5:1 in each theme, measured on what the page draws. Screenshots:
// tests/e2e/artifacts/focus-*.png.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { gitIdentity, makeRepository } from './lib/git.mjs';
import { isolatedFolders, KEY, launchApp, repositoryRoot, slow, waitFor } from './lib/vorn.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');
const THEMES = ['vorn', 'catppuccin-mocha', 'nord', 'gruvbox-dark', 'vscode-dark', 'vorn-light'];

describe('the keyboard', () => {
  let folders;
  let env;
  let app;
  let workspace;

  /** Where the focus is: 'body', 'dialog', or the start of the focused element. */
  const focusAt = () =>
    app.exec(`const e = document.activeElement;
      if (e === null || e === document.body) return 'body';
      return e.closest('[role="dialog"]') ? 'dialog' : e.outerHTML.slice(0, 120);`);
  const notOnBody = async (after) => {
    await waitFor(async () => (await focusAt()) !== 'body', { timeout: slow, what: `the keyboard off the body after ${after}` });
  };
  const inDialog = async (after) => {
    await waitFor(async () => (await focusAt()) === 'dialog', { timeout: slow, what: `the keyboard in the dialog after ${after}` });
  };
  const openMenuItem = async (menu, item) => {
    await app.clickText('[role="menubar"] [role="menuitem"]', menu);
    await app.clickText('[role="menu"] [role^="menuitem"]', item);
  };
  const noDialog = () => waitFor(async () => (await app.text('[role="dialog"]')) === null, { timeout: slow, what: 'no dialog' });

  before(async () => {
    folders = isolatedFolders('keyboard-focus');
    env = {
      ...folders.env,
      ...gitIdentity,
      PATH: `${fakeBin}:${process.env.PATH}`,
      FAKE_AGENT_MODE: 'echo',
      FAKE_AGENT_ONESHOT_REPLIES: JSON.stringify({ 'commit message': 'Count to four' }),
    };
    workspace = path.join(folders.root, 'work', 'shop');
    makeRepository(workspace, env);
    app = await launchApp({ name: 'keyboard-focus', env, folders });
    await app.waitForPage({ keepWelcome: true });
  }, { timeout: slow * 2 });

  after(async () => {
    await app?.close();
    if (!process.env.VORN_E2E_KEEP) folders?.remove();
  });

  test('menus, views and the welcome card leave the keyboard somewhere', { timeout: slow * 4 }, async () => {
    await waitFor(() => app.focused('[role="dialog"] button', null), { timeout: slow, what: 'the welcome card focused' });
    await app.press(KEY.ENTER);
    await noDialog();
    await notOnBody('the welcome card');

    await app.press(KEY.F10);
    await waitFor(
      () => app.exec(`const menu = document.querySelector('[role="menu"]');
        return !!menu && menu.querySelector('[role^="menuitem"]') === menu.querySelector('[data-highlighted]');`),
      { timeout: slow, what: 'F10 to open File with its first item highlighted' },
    );
    await app.screenshot('focus-f10');
    await app.press(KEY.ESCAPE);
    await notOnBody('Escape from a menu');

    await openMenuItem('Help', 'Check for Updates');
    await notOnBody('Help › Check for Updates');
    if ((await focusAt()) === 'dialog') await app.press(KEY.ESCAPE);

    await openMenuItem('Help', 'About');
    await inDialog('opening About');
    await app.press(KEY.ESCAPE);
    await noDialog();
    await notOnBody('closing About');

    await app.exec('window.dispatchEvent(new CustomEvent("vorn:show-settings"))');
    await inDialog('opening Settings');
    const categories = await app.exec(`return [...document.querySelectorAll('nav[aria-label="Settings categories"] button')].map((b) => b.textContent);`);
    await app.clickText('nav[aria-label="Settings categories"] button', categories[1]);
    await app.press(KEY.SHIFT, KEY.TAB);
    await inDialog('Shift+Tab after a category click');
    assert.equal(await app.focused('nav[aria-label="Settings categories"] button', categories[1]), false, 'Shift+Tab moved');
    await app.press(KEY.ESCAPE);
    await noDialog();

    await app.tabTo('.dv-tab');
    const ring = await app.exec('return getComputedStyle(document.activeElement).outlineStyle;');
    assert.notEqual(ring, 'none', 'a dock tab reached with Tab shows the focus ring');
    await app.screenshot('focus-dock-tab');
  });

  test('after each Ctrl+Shift+N the new agent\'s terminal has the keyboard and its program alone gets what is typed', { timeout: slow * 5 }, async () => {
    const chat = '.dv-groupview:has(.dv-tab[data-panel-type="chat"])';
    const screen = `${chat} .xterm-rows`;
    const agentIds = async () => (await app.invoke('get_agents')).value.map((agent) => agent.id);
    const shownWithKeyboard = (id) =>
      app.exec(`return document.querySelector('[data-agent-id][aria-current="true"]')?.dataset.agentId === arguments[0]
        && !!document.activeElement?.closest(arguments[1] + ' .xterm');`, id, chat);
    const typed = new Map();
    // The first from where the test before left the keyboard (a dock tab), the others from the
    // terminal of the agent made before, which goes away as the new one shows.
    for (const word of ['alpha', 'bravo', 'charlie']) {
      const before = await agentIds();
      app.xdotool('key', 'ctrl+shift+n');
      const id = await waitFor(async () => (await agentIds()).find((each) => !before.includes(each)) ?? null, {
        timeout: slow, what: `the agent for ${word}`,
      });
      await waitFor(() => shownWithKeyboard(id), { timeout: slow, what: `the agent for ${word} shown, the keyboard in its terminal` })
        .catch(async (error) => { throw new Error(`${error.message}; focus on ${await focusAt()}`); });
      await app.waitForText(screen, 'READY', `the program of the agent for ${word}`);
      app.xdotool('type', '--', `hello ${word}`);
      app.xdotool('key', 'Return');
      await app.waitForText(screen, `got:hello ${word}`, `the echo of ${word}`);
      assert.equal(await shownWithKeyboard(id), true, `the keyboard stayed in the terminal of the agent for ${word}`);
      typed.set(id, word);
    }
    await app.screenshot('focus-new-agents-typing');
    for (const [id, word] of typed) {
      await app.click(`[data-agent-id="${id}"]`);
      await app.waitForText(screen, `got:hello ${word}`, `the screen of the agent for ${word}`);
      const shown = await app.text(screen);
      const others = [...typed.values()].filter((other) => other !== word && shown.includes(`hello ${other}`));
      assert.deepEqual(others, [], `the agent for ${word} got only its own line`);
    }
  });

  test('the panel shortcuts after the shell terminal had the keyboard, and a restart', { timeout: slow * 5 }, async () => {
    const spawned = await app.invoke('spawn_agent', { workspace, instruction: '', name: 'Focus Agent', agentType: 'ClaudeCode' });
    assert.equal(spawned.ok, true, String(spawned.value));
    await app.waitForText(`[data-agent-id="${spawned.value.id}"]`, 'Ready', 'the agent row');
    await app.click(`[data-agent-id="${spawned.value.id}"]`);
    await app.press(KEY.CONTROL, KEY.SHIFT, '3');
    await waitFor(() => app.exec(`return !!document.activeElement?.closest('.xterm');`), { timeout: slow, what: 'the shell terminal focused' });
    for (const digit of ['4', '5', '3', '5']) {
      await app.press(KEY.CONTROL, KEY.SHIFT, digit);
      await notOnBody(`Ctrl+Shift+${digit}`);
    }

    // Closed as the title bar's button does, saving the running agent for the next start.
    await app.click('[aria-label="Window controls"] button[aria-label="Close"]');
    await waitFor(() => app.text('[role="dialog"]'), { timeout: slow, what: 'the close question' });
    // The program may end before WebDriver has answered the click that ends it.
    await app.clickText('[role="dialog"] button', 'Save and Exit').catch(() => {});
    assert.equal(await app.waitForExit({ timeout: slow }), 0);
    await app.close();
    app = await launchApp({ name: 'keyboard-focus', env, folders });
    await app.waitForPage();
    await waitFor(() => app.exec('return document.querySelectorAll("[data-agent-id]").length > 0;'), { timeout: slow, what: 'the agent restored' });
    await notOnBody('a restart');
  });

  test('Enter after a dialog button that disabled itself acts on nothing behind the dialog', { timeout: slow * 4 }, async () => {
    // The workspace agent, restored beside the free agents made before.
    const agent = await waitFor(async () => (await app.invoke('get_agents')).value.find((candidate) => candidate.workspace_path), {
      timeout: slow, what: 'the workspace agent restored',
    });
    // Every commit fails, a moment after it starts: the Commit button is disabled meanwhile.
    const hooks = path.join(workspace, '.git', 'hooks');
    fs.mkdirSync(hooks, { recursive: true });
    fs.writeFileSync(path.join(hooks, 'pre-commit'), '#!/bin/sh\nsleep 2\nexit 1\n', { mode: 0o755 });
    fs.writeFileSync(path.join(agent.worktree_path, 'app.txt'), 'one\ntwo\nthree\nfour\n');
    await app.click(`[data-agent-id="${agent.id}"]`);
    await app.exec('window.dispatchEvent(new CustomEvent("vorn:diff-refresh"))');
    await waitFor(() => app.exec('return document.querySelector(\'[aria-label="Commit changes"]\')?.disabled === false;'), {
      timeout: slow, what: 'Commit enabled',
    });
    await app.click('[aria-label="Commit changes"]');
    await waitFor(() => app.exec('return document.querySelector(\'[role="dialog"] textarea\')?.value === "Count to four";'), {
      timeout: slow, what: 'the generated message',
    });
    await app.clickText('[role="dialog"] button', 'Commit');
    await waitFor(() => app.exec(`return [...document.querySelectorAll('[role="dialog"] button')]
      .some((b) => b.textContent.trim() === 'Commit' && b.disabled);`), { timeout: slow, what: 'Commit disabled while it runs' });
    await inDialog('the Commit button disabled itself');
    await app.press(KEY.ENTER);
    await app.press(KEY.ENTER);
    await waitFor(() => app.text('[role="dialog"] [role="alert"]'), { timeout: slow, what: 'the commit failure in the dialog' });
    assert.equal(await app.exec('return document.querySelectorAll(\'[role="dialog"]\').length;'), 1, 'no second dialog behind');
    await inDialog('the failed commit');
    await app.screenshot('focus-commit-failed');
    await app.press(KEY.ESCAPE);
    await noDialog();
    fs.rmSync(path.join(hooks, 'pre-commit'));
  });

  test('the Agents and Chat headers and the tab labels are whole at 820 x 600 with 10 agents, at font 18 and 24', { timeout: slow * 6 }, async () => {
    const have = (await app.invoke('get_agents')).value.length;
    for (let index = have; index < 10; index += 1) {
      const spawned = await app.invoke('spawn_agent', { workspace, instruction: '', name: `Agent ${index}`, agentType: 'ClaudeCode' });
      assert.equal(spawned.ok, true, String(spawned.value));
    }
    await waitFor(() => app.exec('return document.querySelectorAll("[data-agent-id]").length >= 10;'), { timeout: slow, what: '10 agent rows' });
    await app.setWindowRect({ width: 820, height: 600 });
    await app.click('[data-agent-id]');
    const cut = (scale) => app.exec(`document.documentElement.style.setProperty('--font-scale', arguments[0]);
      return [...document.querySelectorAll('.dv-tab')].filter((tab) => tab.getBoundingClientRect().width > 0)
        .flatMap((tab) => [tab, ...tab.querySelectorAll('span')])
        .filter((e) => e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1)
        .map((e) => e.textContent.trim());`, String(scale));
    for (const size of [13, 18, 24]) {
      await waitFor(async () => (await cut(size / 13)).length === 0, { timeout: slow, what: `whole tab labels at font ${size}` })
        .catch(async (error) => { throw new Error(`${error.message}: ${JSON.stringify(await cut(size / 13))}`); });
      await app.screenshot(`focus-tabs-font-${size}`);
    }
    await app.exec(`document.documentElement.style.setProperty('--font-scale', '1');`);
    await app.setWindowRect({ width: 1200, height: 800 });
  });

  test('every text drawn reads at 4.5:1 in each theme', { timeout: slow * 8 }, async () => {
    const failures = [];
    for (const id of THEMES) {
      await app.exec(`localStorage.setItem('vorn-theme', arguments[0]); window.__e2eOldPage = true; location.reload();`, id);
      await waitFor(() => app.exec(`return document.readyState === 'complete' && !window.__e2eOldPage && !!document.querySelector('[data-agent-id]');`), {
        timeout: slow, what: `the page in ${id}`,
      });
      await app.click('[data-agent-id]');
      await app.paint();
      // Every element with text of its own, as drawn: its colour composed with its opacity, over
      // the backgrounds below it composed up to the window. Disabled controls are exempt.
      const measured = await app.exec(`
        const parse = (text) => { const m = text.match(/[\\d.]+/g)?.map(Number) ?? [0, 0, 0, 0]; return [m[0], m[1], m[2], m.length > 3 ? m[3] : 1]; };
        const over = (top, below) => [0, 1, 2].map((i) => top[i] * top[3] + below[i] * (1 - top[3])).concat(1);
        const lum = (c) => { const [r, g, b] = c.slice(0, 3).map((v) => { v /= 255; return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; }); return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
        const ratio = (a, b) => { const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };
        const background = (element) => {
          const layers = [];
          for (let e = element; e; e = e.parentElement) layers.push(parse(getComputedStyle(e).backgroundColor));
          return layers.reverse().reduce((below, layer) => over(layer, below), parse(getComputedStyle(document.documentElement).backgroundColor));
        };
        const out = [];
        for (const element of document.querySelectorAll('body *')) {
          const own = [...element.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim() !== '');
          if (!own || element.closest('[disabled], [aria-disabled="true"], .xterm-helpers, svg')) continue;
          const rect = element.getBoundingClientRect();
          const style = getComputedStyle(element);
          if (rect.width === 0 || rect.height === 0 || style.visibility !== 'visible') continue;
          let opacity = 1;
          for (let e = element; e; e = e.parentElement) opacity *= Number(getComputedStyle(e).opacity);
          if (opacity < 0.05) continue;
          const back = background(element);
          const colour = parse(style.color);
          const drawn = over([colour[0], colour[1], colour[2], colour[3] * opacity], back);
          const value = ratio(drawn, back);
          if (value < 4.5) out.push(element.textContent.trim().slice(0, 30) + ' ' + value.toFixed(2));
        }
        return out;`);
      failures.push(...measured.map((entry) => `${id}: ${entry}`));
      await app.screenshot(`focus-contrast-${id}`);
    }
    await app.exec(`localStorage.setItem('vorn-theme', 'vorn'); location.reload();`);
    assert.deepEqual(failures, []);
  });
});
