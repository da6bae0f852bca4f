// The main window, its page and the bridge, driven through WebKitWebDriver.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchApp, runProgram, slow, waitFor } from './lib/vorn.mjs';

describe('the main window', () => {
  let app;

  before(async () => {
    app = await launchApp({ name: 'window' });
    await app.waitForPage();
  }, { timeout: slow * 2 });

  after(async () => {
    await app?.close();
  });

  test('opens at 1200 x 800 with the embedded page and the bridge', async () => {
    assert.equal(await app.wd('GET', app.session('/title')), 'Vorn');
    assert.equal(await app.wd('GET', app.session('/url')), 'vorn://localhost/');
    const page = await app.exec(`return {
      invoke: typeof window.__VORN__.invoke,
      listen: typeof window.__VORN__.listen,
      frozen: Object.isFrozen(window.__VORN__),
      secure: window.isSecureContext,
      origin: location.origin,
      rendered: document.getElementById('root').childElementCount > 0,
    }`);
    assert.deepEqual(page, {
      invoke: 'function', listen: 'function', frozen: true, secure: true, origin: 'vorn://localhost', rendered: true,
    });
    const rect = await app.windowRect();
    assert.deepEqual([rect.width, rect.height], [1200, 800]);
    const shot = await app.screenshot('main-window');
    assert.equal(fs.readFileSync(shot).subarray(1, 4).toString(), 'PNG');
  });

  test('serves every page file with its type, and 404 for anything else', async () => {
    const served = await app.execAsync(`
      const urls = [location.href,
        ...[...document.querySelectorAll('script[src], link[rel=stylesheet]')].map((e) => e.src || e.href)];
      Promise.all([...urls, '/assets/nope.js', '/../../etc/passwd'].map(async (url) => {
        const response = await fetch(url);
        return [new URL(url, location.href).pathname, response.status, response.headers.get('content-type'),
                (await response.arrayBuffer()).byteLength];
      })).then(done, (error) => done(String(error)));`);
    const byPath = Object.fromEntries(served.map(([p, ...rest]) => [p, rest]));
    assert.deepEqual(byPath['/'].slice(0, 2), [200, 'text/html; charset=utf-8']);
    const script = served.find(([p]) => p.endsWith('.js'));
    const style = served.find(([p]) => p.endsWith('.css'));
    assert.deepEqual(script.slice(1, 3), [200, 'text/javascript; charset=utf-8']);
    assert.deepEqual(style.slice(1, 3), [200, 'text/css; charset=utf-8']);
    // The decompressed sizes are the built files' sizes.
    const dist = path.resolve(import.meta.dirname, '../../web/dist');
    assert.equal(script[3], fs.statSync(path.join(dist, script[0])).size);
    assert.equal(byPath['/assets/nope.js'][0], 404);
    assert.equal(byPath['/etc/passwd'][0], 404);
  });

  test('the content security policy blocks inline scripts and other origins', async () => {
    const result = await app.execAsync(`
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
      const inline = document.createElement('script');
      inline.textContent = 'window.__inlineRan = true';
      document.body.append(inline);
      fetch('https://example.com/').then(() => 'fetched', (error) => 'refused').then((outcome) =>
        setTimeout(() => done({ inlineRan: window.__inlineRan === true, outcome, violations }), 0));`);
    assert.equal(result.inlineRan, false);
    assert.equal(result.outcome, 'refused');
    assert.ok(result.violations.some((d) => d.startsWith('script-src')), JSON.stringify(result.violations));
    assert.ok(result.violations.some((d) => d.startsWith('connect-src')), JSON.stringify(result.violations));
  });

  test('a command round-trips: a pasted image is saved to TMPDIR and cleaned up', async () => {
    const bytes = [137, 80, 78, 71, 13, 10, 26, 10];
    const saved = await app.invoke('save_clipboard_image', { data: bytes });
    assert.equal(saved.ok, true, JSON.stringify(saved));
    assert.equal(path.dirname(saved.value), app.folders.tmp);
    assert.match(path.basename(saved.value), /^vorn-[0-9a-f-]{36}\.png$/);
    assert.deepEqual([...fs.readFileSync(saved.value)], bytes);

    const cleaned = await app.invoke('cleanup_temp_files', { paths: [saved.value] });
    assert.deepEqual(cleaned, { ok: true, value: null });
    assert.equal(fs.existsSync(saved.value), false);
  });

  test('failures reject with the exact plain texts', async () => {
    const cases = [
      ['nope_nope', {}, 'Command nope_nope not found'],
      ['cleanup_temp_files', {},
        'invalid args `paths` for command `cleanup_temp_files`: command cleanup_temp_files missing required key paths'],
      ['plugin:window|maximize', {}, 'Command plugin:window|maximize not allowed by ACL'],
      ['plugin:opener|open_url', { url: 'file:///etc/passwd' }, 'Not allowed to open url file:///etc/passwd'],
    ];
    for (const [cmd, args, text] of cases) {
      assert.deepEqual(await app.invoke(cmd, args), { ok: false, value: text, reasonType: 'string' }, cmd);
    }
  });

  test('many calls at once are all answered, each with its own result', async () => {
    const result = await app.execAsync(`
      const calls = Array.from({ length: 200 }, (_, i) =>
        window.__VORN__.invoke(i % 2 ? 'plugin:app|version' : 'nope_' + i).then((v) => v, (e) => e));
      Promise.all(calls).then(done);`);
    assert.equal(result.length, 200);
    result.forEach((value, i) => assert.equal(value, i % 2 ? '0.1.5' : `Command nope_${i} not found`));
  });

  test('the native window title follows the page\'s title', async () => {
    // The task bar and window switchers read the X window's name.
    const named = (title) => execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' }).includes(`"${title}"`);
    await app.exec('document.title = "Vorn \u2014 3 agents"');
    await waitFor(() => named('Vorn \u2014 3 agents'), { what: 'the window to take the page\'s title' });
    await app.exec('document.title = "Vorn"');
    await waitFor(() => named('Vorn') && !named('Vorn \u2014 3 agents'), { what: 'the window title to go back' });
  });

  test('the window keeps its minimum size and reports resizes', async () => {
    await app.listen('window-resized');
    await app.setWindowRect({ width: 900, height: 700 });
    const resized = await app.waitForEvent('window-resized', { where: (e) => e.width === 900 && e.height === 700 });
    assert.deepEqual(resized, { width: 900, height: 700, maximized: false });

    await app.setWindowRect({ width: 300, height: 200 });
    const rect = await waitFor(async () => {
      const current = await app.windowRect();
      return current.width !== 900 || current.height !== 700 ? current : null;
    }, { what: 'the window to change size' });
    assert.deepEqual([rect.width, rect.height], [600, 400]);
    assert.deepEqual(await app.invoke('plugin:window|is_maximized'), { ok: true, value: false });
  });

  test('navigation away from the page is refused; the document stays', async () => {
    await app.exec('window.__marker = "still here"');
    await app.exec('location.href = "file:///etc/hostname"');
    await app.exec('window.open("vorn://localhost/second")');
    // The navigation's decision is made on the main thread before this call is answered there.
    assert.equal((await app.invoke('plugin:app|version')).value, '0.1.5');
    assert.equal(await app.exec('return window.__marker'), 'still here');
    assert.equal(await app.wd('GET', app.session('/url')), 'vorn://localhost/');
    assert.equal((await app.wd('GET', app.session('/window/handles'))).length, 1);
  });

  test('a second start hands over to the first and ends with status 0', async () => {
    const second = await runProgram([], { env: app.folders.env });
    assert.equal(second.status, 0, second.stderr);
    assert.equal((await app.invoke('plugin:app|version')).value, '0.1.5');
    assert.equal(app.exitStatus(), null);
  });

  test('a second start without a session bus says that Vorn is already running', async () => {
    const env = { ...app.folders.env, DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/vorn-no-bus' };
    const second = await runProgram([], { env });
    assert.equal(second.status, 0, second.stderr);
    assert.match(second.stderr, /Vorn is already running/);
    assert.equal((await app.invoke('plugin:app|version')).value, '0.1.5');
    assert.equal(app.exitStatus(), null);
  });

  // Last: the close flow ends the program.
  test('a close request goes to the page, which with no agent running saves the session and exits', async () => {
    assert.deepEqual(await app.invoke('plugin:window|close', {}), { ok: true, value: null });
    assert.equal(await app.waitForExit({ timeout: slow }), 0);
    const session = JSON.parse(fs.readFileSync(path.join(app.folders.data, 'vorn', 'session.json'), 'utf8'));
    assert.deepEqual([session.agents, session.chains], [[], []]);
  });
});

describe('a close request the page cannot answer', () => {
  let app;

  before(async () => {
    app = await launchApp({ name: 'window-close' });
    await app.waitForPage();
  }, { timeout: slow * 2 });

  after(async () => {
    await app?.close();
  });

  test('closes the window as File > Exit does when the page hangs', async () => {
    await app.listen('confirm-close');
    // The page asks for the close and then stays busy far longer than the core waits for it to
    // take the question. The driver's answer to this script goes out before the page gets busy;
    // should it not, the program's end still decides.
    await app.exec(`setTimeout(() => {
      window.__VORN__.invoke('plugin:window|close', {});
      const end = Date.now() + 20000;
      while (Date.now() < end) {}
    }, 500); return true;`).catch(() => {});
    assert.equal(await app.waitForExit({ timeout: 60_000 }), 0);
  });
});
