// The page's update flow on the real program: the start-up notices (a rollback first, then What's
// New after a version change, each once) and the Help menu's check with its status-bar text.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import { isolatedFolders, launchApp, slow, waitFor } from './lib/vorn.mjs';

const ESCAPE = '\uE00C';
const ARROW_RIGHT = '\uE014';

/** The open modal's title, first heading and text, or null. */
function openDialog(app) {
  return app.exec(`const box = document.querySelector('[role="dialog"][aria-modal="true"]');
    return box ? { title: box.querySelector('h2')?.textContent, heading: box.querySelector('h3')?.textContent ?? null,
      text: box.textContent } : null;`);
}

function dialogTitled(app, title) {
  return waitFor(async () => {
    const dialog = await openDialog(app);
    return dialog?.title === title ? dialog : null;
  }, { what: `the dialog "${title}"` });
}

function stored(app, key) {
  return app.exec('return localStorage.getItem(arguments[0]);', key);
}

const statusLine = (app) => app.text('[role="contentinfo"] [role="status"]');

/** The texts of the notices (toasts) on screen. */
const notices = (app) =>
  app.exec(`return [...document.querySelectorAll('[role="status"]')].filter((e) => !e.closest('[role="contentinfo"]'))
    .map((e) => e.textContent);`);

async function checkFromHelpMenu(app) {
  await app.clickText('[role="menubar"] [role="menuitem"]', 'Help');
  await app.clickText('[role="menu"] [role="menuitem"]', 'Check for Updates');
}

describe('start-up notices', () => {
  const folders = isolatedFolders('update-notices');
  const rollbackFile = path.join(folders.config, 'vorn', 'rollback-info.json');
  let app;

  after(async () => {
    await app?.close();
    folders.remove();
  });

  test('a rollback is told first, then what is new, each once', { timeout: slow * 4 }, async () => {
    app = await launchApp({ name: 'update-notices', folders });
    await app.waitForPage();
    // The first start only notes the running version.
    const running = await waitFor(() => stored(app, 'vorn-previous-version'), { what: 'the noted version' });
    assert.equal(await openDialog(app), null);

    // As after a rollback: the core left its record, and the page last ran another version.
    fs.mkdirSync(path.dirname(rollbackFile), { recursive: true });
    fs.writeFileSync(rollbackFile, '{\n  "current_version": "0.1.6",\n  "previous_version": "0.1.5"\n}');
    await app.exec(`localStorage.setItem('vorn-previous-version', '0.1.6');`);
    await app.reload();

    const rollback = await dialogTitled(app, 'Version Rolled Back');
    assert.match(rollback.text, /We noticed v0\.1\.6 wasn't working right, so we restored your previous version \(v0\.1\.5\)\./);
    assert.equal(fs.existsSync(rollbackFile), false);
    await app.screenshot('update-rollback-notice');
    await app.clickText('[role="dialog"] button', 'Got it');

    const whatsNew = await dialogTitled(app, "What's New in Vorn");
    assert.match(whatsNew.heading, new RegExp(`^v${running.replaceAll('.', '\\.')} — `));
    assert.equal(await stored(app, 'vorn-previous-version-shown'), running);
    await app.screenshot('update-whats-new');
    // One entry: the arrows have nowhere to go; Escape closes.
    await app.keys(ARROW_RIGHT);
    assert.equal((await openDialog(app)).heading, whatsNew.heading);
    await app.keys(ESCAPE);
    await waitFor(async () => (await openDialog(app)) === null, { what: "What's New to close" });

    // Another start after a version change, with nothing left to tell: no notice.
    await app.exec(`localStorage.setItem('vorn-previous-version', '0.1.6');`);
    await app.reload();
    await waitFor(async () => (await stored(app, 'vorn-previous-version')) === running, { what: 'the start notes' });
    assert.deepEqual(await app.invoke('get_rollback_info', {}), { ok: true, value: null });
    await app.paint();
    assert.equal(await openDialog(app), null);
  });
});

describe('Help › Check for Updates', () => {
  const folders = isolatedFolders('update-check');
  let server;
  let app;

  after(async () => {
    await app?.close();
    server?.close();
    folders.remove();
  });

  test('checks with automatic checks off and shows the check in the status bar', { timeout: slow * 3 }, async () => {
    // The manifest is held back until the test has seen the check under way.
    const requests = [];
    let answer;
    const answered = new Promise((resolve) => (answer = resolve));
    server = http.createServer((request, response) => {
      requests.push(request.url);
      answered.then((manifest) => response.end(JSON.stringify(manifest)));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const manifestUrl = `http://127.0.0.1:${server.address().port}/v1/manifest.json`;

    fs.mkdirSync(path.join(folders.data, 'vorn'), { recursive: true });
    fs.writeFileSync(path.join(folders.data, 'vorn', 'preferences.json'), JSON.stringify({ autoCheckUpdates: false }));
    app = await launchApp({ name: 'update-check', folders, env: { VORN_UPDATE_MANIFEST_URL: manifestUrl } });
    await app.waitForPage();
    const running = await waitFor(() => stored(app, 'vorn-previous-version'), { what: 'the start notes' });

    await app.clickText('[role="menubar"] [role="menuitem"]', 'Help');
    await app.clickText('[role="menu"] [role="menuitem"]', 'Check for Updates');
    await waitFor(async () => (await statusLine(app)) === 'Checking for updates...', { what: 'the check in the status bar' });
    await app.screenshot('update-checking');
    // Only the menu asked: automatic checks are off.
    assert.deepEqual(requests, ['/v1/manifest.json']);

    // The manifest offers the running version: no update, and the text goes.
    answer({
      version: running,
      platforms: { 'linux-x86_64': { url: 'http://127.0.0.1:1/none.tar.gz', signature: 'AAAA' },
        'linux-aarch64': { url: 'http://127.0.0.1:1/none.tar.gz', signature: 'AAAA' } },
    });
    await waitFor(async () => (await statusLine(app)) === '', { what: 'the status bar to clear' });
    assert.equal(requests.length, 1);
    // Asked for from the menu, the check answers.
    await waitFor(async () => (await notices(app)).includes('Vorn is up to date'), { what: 'the answer "Vorn is up to date"' });
  });
});

describe('Help › Check for Updates without a server', () => {
  const folders = isolatedFolders('update-check-offline');
  let app;

  after(async () => {
    await app?.close();
    folders.remove();
  });

  test('says why the check failed, and checks again at once when asked again', { timeout: slow * 3 }, async () => {
    fs.mkdirSync(path.join(folders.data, 'vorn'), { recursive: true });
    fs.writeFileSync(path.join(folders.data, 'vorn', 'preferences.json'), JSON.stringify({ autoCheckUpdates: false }));
    // Nothing listens on port 1 of loopback: the connection is refused.
    app = await launchApp({ name: 'update-check-offline', folders, env: { VORN_UPDATE_MANIFEST_URL: 'http://127.0.0.1:1/v1/manifest.json' } });
    await app.waitForPage();
    const failures = async () => (await notices(app)).filter((text) => text.startsWith('Could not check for updates: ')).length;

    await checkFromHelpMenu(app);
    await waitFor(async () => (await failures()) === 1, { timeout: slow, what: 'the failure to be told' });
    const [told] = (await notices(app)).filter((text) => text.startsWith('Could not check for updates: '));
    assert.match(told, /127\.0\.0\.1:1/);
    await app.screenshot('update-check-failed');

    // Again as soon as the notice has gone: not only after the hourly retry.
    await waitFor(async () => (await failures()) === 0, { timeout: slow, what: 'the notice to go' });
    await checkFromHelpMenu(app);
    await waitFor(async () => (await failures()) === 1, { timeout: slow, what: 'the second check to answer' });
  });
});
