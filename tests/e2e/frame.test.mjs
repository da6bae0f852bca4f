// The page's frame on the real program: the dock's default layout, themes across restarts, a
// layout preset saved through the palette and restored at the next start, the menu bar from the
// keyboard, the Keyboard Shortcuts dialog and the command palette.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import { isolatedFolders, KEY, launchApp, slow, waitFor } from './lib/vorn.mjs';

const { CONTROL, ALT, ESCAPE, ENTER, ARROW_RIGHT, ARROW_LEFT, ARROW_DOWN } = KEY;

const THEMES = [
  { id: 'vorn', bg0: 'rgb(26, 27, 35)' },
  { id: 'catppuccin-mocha', bg0: 'rgb(30, 30, 46)' },
  { id: 'nord', bg0: 'rgb(46, 52, 64)' },
  { id: 'gruvbox-dark', bg0: 'rgb(40, 40, 40)' },
  { id: 'vscode-dark', bg0: 'rgb(30, 30, 30)' },
  { id: 'vorn-light', bg0: 'rgb(245, 244, 242)' },
];

async function typeText(app, text) {
  for (const character of text) await app.press(character);
}

/** Drags with the mouse from a point by an offset, in small steps. */
async function drag(app, from, dx) {
  const steps = [1, 2, 3, 4, 5].map((step) => ({
    type: 'pointerMove',
    origin: 'viewport',
    x: Math.round(from.x + (dx * step) / 5),
    y: Math.round(from.y),
    duration: 20,
  }));
  const actions = [
    { type: 'pointerMove', origin: 'viewport', x: Math.round(from.x), y: Math.round(from.y) },
    { type: 'pointerDown', button: 0 },
    ...steps,
    { type: 'pointerUp', button: 0 },
  ];
  await app.wd('POST', app.session('/actions'), {
    actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }],
  });
  await app.wd('DELETE', app.session('/actions'));
}

/** The dock's tabs in order: [kind, label, shown]. */
function tabs(app) {
  return app.exec(`return [...document.querySelectorAll('.dv-tab')].map((tab) => [
    tab.getAttribute('data-panel-type'),
    tab.querySelector('span')?.textContent,
    // A hidden group keeps its panels but is laid out to no width.
    tab.closest('.dv-groupview').getBoundingClientRect().width > 0,
  ]);`);
}

function waitForDock(app) {
  return waitFor(
    async () => {
      const found = await tabs(app);
      return found.length >= 6 && found.every(([kind]) => kind !== null) ? found : null;
    },
    { timeout: slow, what: 'the dock with its tabs' },
  );
}

function agentsColumnWidth(app) {
  return app.exec(`return document.querySelector('.dv-tab[data-panel-type="agents"]')
    .closest('.dv-groupview').getBoundingClientRect().width;`);
}

function theme(app) {
  return app.exec(`return {
    classes: [...document.documentElement.classList].filter((name) => name.startsWith('theme-')),
    stored: localStorage.getItem('vorn-theme'),
    dock: getComputedStyle(document.querySelector('.dv-groupview')).backgroundColor,
    tabBar: getComputedStyle(document.querySelector('.dv-tabs-and-actions-container')).backgroundColor,
  };`);
}

async function start(name, folders) {
  const app = await launchApp({ name, folders });
  await app.waitForPage();
  await waitForDock(app);
  return app;
}

describe('the frame', () => {
  const folders = isolatedFolders('frame');
  const layoutsFile = path.join(folders.data, 'vorn', 'layouts.json');
  let app;

  after(async () => {
    await app?.close();
    folders.remove();
  });

  test('the default layout stands with its panels, the workspace column hidden without an agent', { timeout: slow * 3 }, async () => {
    app = await start('frame', folders);
    assert.deepEqual(await tabs(app), [
      ['agents', 'Agents', true],
      ['chat', 'Chat', true],
      ['diff', 'Source Control', false],
      ['run', 'Run', false],
      ['terminal', 'Terminal', false],
      ['gstack', 'gstack', false],
    ]);
    assert.equal(await agentsColumnWidth(app), 300);
    assert.equal(await app.wd('GET', app.session('/title')), 'Vorn');
    assert.equal(fs.existsSync(layoutsFile), false);
  });

  test('the palette opens with Ctrl+K and closes with Escape', { timeout: slow }, async () => {
    await app.press(CONTROL, 'k');
    const palette = await waitFor(
      () =>
        app.exec(`const box = document.querySelector('[role="dialog"][aria-label="Command palette"]');
          return box && document.activeElement?.placeholder === 'Type a command...'
            ? [...box.querySelectorAll('[role="option"]')].map((row) => row.firstChild.textContent) : null;`),
      { what: 'the command palette with the focus in its field' },
    );
    assert.deepEqual(palette.slice(0, 2), ['New Workspace Agent', 'New Free Agent']);
    await app.screenshot('frame-palette');
    await app.press(ESCAPE);
    await waitFor(() => app.exec(`return !document.querySelector('[aria-label="Command palette"]');`), {
      what: 'the palette to close',
    });
  });

  test('a menu opens from the keyboard and moves on with the arrows', { timeout: slow }, async () => {
    const openMenu = () =>
      app.exec(`const open = document.querySelector('[role="menubar"] [aria-expanded="true"]');
        const list = document.querySelector('[role="menu"]');
        return open && list ? [open.textContent, list.querySelector('[role="menuitem"]')?.textContent] : null;`);
    await app.press(ALT);
    const [menu, firstItem] = await waitFor(openMenu, { what: 'the File menu' });
    assert.equal(menu, 'File');
    assert.match(firstItem, /^New Workspace Agent/);
    await app.screenshot('frame-file-menu');
    await app.press(ARROW_RIGHT);
    await waitFor(async () => (await openMenu())?.[0] === 'View', { what: 'the View menu' });
    await app.press(ESCAPE);
    await waitFor(async () => (await openMenu()) === null, { what: 'the menu to close' });
  });

  test('Help › Keyboard Shortcuts, reached from the keyboard, lists the shortcuts the menus bind', { timeout: slow }, async () => {
    const openMenu = () => app.exec(`return document.querySelector('[role="menubar"] [aria-expanded="true"]')?.textContent ?? null;`);
    const highlighted = () => app.exec(`return document.querySelector('[role="menu"] [data-highlighted]')?.textContent ?? null;`);
    await app.press(ALT);
    await waitFor(async () => (await openMenu()) === 'File', { what: 'the File menu' });
    await app.press(ARROW_LEFT);
    await waitFor(async () => (await openMenu()) === 'Help', { what: 'the Help menu' });
    await app.press(ARROW_DOWN);
    for (let step = 0; step < 4 && !(await highlighted())?.startsWith('Keyboard Shortcuts'); step += 1) {
      await app.press(ARROW_DOWN);
    }
    assert.match(await highlighted(), /^Keyboard Shortcuts/);
    await app.press(ENTER);
    const rows = await waitFor(
      () =>
        app.exec(`const box = document.querySelector('[role="dialog"][aria-labelledby="keyboard-shortcuts-title"]');
          return box ? [...box.querySelectorAll('kbd')].map((key) => key.parentElement.textContent) : null;`),
      { what: 'the Keyboard Shortcuts dialog' },
    );
    // The same labels and keys as the menus show.
    for (const row of ['New Workspace AgentCtrl+N', 'SettingsCtrl+,', 'Command PaletteCtrl+K', 'ConversationCtrl+Shift+1']) {
      assert.ok(rows.includes(row), `${row} in ${JSON.stringify(rows)}`);
    }
    await app.screenshot('frame-keyboard-shortcuts');
    await app.press(ESCAPE);
    await waitFor(() => app.exec(`return !document.querySelector('[aria-labelledby="keyboard-shortcuts-title"]');`), {
      what: 'the dialog to close',
    });
  });

  test('drawn without compositing (no GPU here), a glow stands still instead of pulsing', { timeout: slow }, async () => {
    // This machine has no render node, so the view draws without compositing and says so.
    assert.equal(await app.exec('return document.documentElement.dataset.drawing;'), 'software');
    // Nothing in the program draws with OpenGL then, and Mesa's software driver (with LLVM, tens
    // of MiB) is not loaded into it. WebKit's web process needs an EGL display all the same.
    const mapped = fs.readFileSync(`/proc/${app.pid()}/maps`, 'utf8');
    assert.doesNotMatch(mapped, /_dri\.so|libLLVM/);
    // The Agents tab's label as it looks when an agent's finished work waits to be seen.
    const style = await app.exec(`const label = [...document.querySelectorAll('.dv-tab span')]
        .find((span) => span.textContent === 'Agents');
      label.classList.add('animate-glow-waiting');
      const computed = getComputedStyle(label);
      return { animation: computed.animationName, shadow: computed.boxShadow };`);
    assert.equal(style.animation, 'none');
    assert.notEqual(style.shadow, 'none');
    await app.screenshot('frame-still-glow');
    await app.exec(`[...document.querySelectorAll('.dv-tab span')].find((span) => span.textContent === 'Agents')
      .classList.remove('animate-glow-waiting');`);
  });

  test('each theme applies to the dock and stays after a restart', { timeout: slow * 6 }, async () => {
    for (const { id, bg0 } of THEMES) {
      // What the settings view's theme buttons do: keep the id and apply it; the stored id is
      // what the page applies before its first render at every start.
      await app.exec(`localStorage.setItem('vorn-theme', arguments[0]); window.__e2eOldPage = true; location.reload();`, id);
      await waitFor(() => app.exec(`return document.readyState === 'complete' && !window.__e2eOldPage;`), {
        timeout: slow,
        what: 'the reloaded page',
      });
      await waitForDock(app);
      const applied = await theme(app);
      assert.deepEqual(applied.classes, id === 'vorn' ? [] : [`theme-${id}`]);
      assert.equal(applied.dock, bg0, id);
      assert.notEqual(applied.tabBar, bg0, `${id}: the tab bar is drawn on the raised surface`);
      await app.screenshot(`frame-default-layout-${id}`);
    }
    await app.close();
    app = await start('frame', folders);
    const after = await theme(app);
    assert.deepEqual(after.classes, ['theme-vorn-light']);
    assert.equal(after.stored, 'vorn-light');
    assert.equal(after.dock, THEMES.at(-1).bg0);
  });
  test('a layout saved from the palette is restored at the next start', { timeout: slow * 3 }, async () => {
    const sash = await app.exec(`const group = document.querySelector('.dv-tab[data-panel-type="agents"]')
      .closest('.dv-groupview').getBoundingClientRect();
      return { x: group.right, y: group.top + group.height / 2 };`);
    await drag(app, sash, 120);
    const widened = await waitFor(async () => {
      const width = await agentsColumnWidth(app);
      return width > 350 ? width : null;
    }, { what: 'the Agents column to widen' });

    await app.press(CONTROL, 'k');
    await waitFor(() => app.exec(`return document.activeElement?.placeholder === 'Type a command...';`), {
      what: 'the palette',
    });
    await typeText(app, 'save');
    await app.press(ENTER);
    await waitFor(() => app.exec(`return document.activeElement?.value === 'default';`), {
      what: 'the Save Layout prompt offering "default"',
    });
    await app.exec(`document.activeElement.select();`);
    await typeText(app, 'wide');
    await app.press(ENTER);
    const saved = await waitFor(
      () => (fs.existsSync(layoutsFile) ? JSON.parse(fs.readFileSync(layoutsFile, 'utf8')) : null),
      { what: 'layouts.json' },
    );
    assert.equal(saved.activePreset, 'wide');
    assert.deepEqual(Object.keys(saved.presets), ['wide']);
    assert.equal(saved.presets.wide.name, 'wide');

    await app.close();
    app = await start('frame', folders);
    assert.equal(await agentsColumnWidth(app), widened);
    assert.equal((await tabs(app)).length, 6);
  });

});
