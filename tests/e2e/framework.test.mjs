// Framework operations that need the desktop: notifications and the folder dialog never block
// the main loop.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchApp, slow } from './lib/vorn.mjs';

describe('framework operations', () => {
  let app;

  before(async () => {
    app = await launchApp({ name: 'framework' });
    await app.waitForPage();
  }, { timeout: slow * 2 });

  after(async () => {
    await app?.close();
  });

  test('identity and window queries answer', async () => {
    const answers = {};
    for (const name of ['app|version', 'app|name', 'window|is_maximized', 'window|is_decorated', 'window|title',
      'window|inner_size', 'event|listen', 'updater|check']) {
      answers[name] = await app.invoke(`plugin:${name}`, {});
    }
    assert.deepEqual(answers, {
      'app|version': { ok: true, value: '0.1.5' },
      'app|name': { ok: true, value: 'Vorn' },
      'window|is_maximized': { ok: true, value: false },
      'window|is_decorated': { ok: true, value: false },
      'window|title': { ok: true, value: 'Vorn' },
      'window|inner_size': { ok: true, value: { width: 1200, height: 800 } },
      'event|listen': { ok: true, value: null },
      'updater|check': { ok: true, value: null },
    });
  });

  test('a notification is shown or fails with a text, without a daemon too', async () => {
    const result = await app.invoke('plugin:notification|notify', { title: 'Vorn', body: 'Agent Otter has finished' });
    if (!result.ok) assert.match(result.value, /^Failed to show notification: /);
    else assert.equal(result.value, null);
  });

  test('the folder dialog leaves the page working while it is open', async () => {
    // Not awaited: the dialog stays open until the program ends.
    const dialog = app.execAsync(
      `window.__dialogAnswer = 'pending';
       window.__VORN__.invoke('plugin:dialog|open', { directory: true, multiple: false, title: 'Pick a workspace' })
         .then((value) => { window.__dialogAnswer = value; }, (reason) => { window.__dialogAnswer = 'failed: ' + reason; });
       done(true);`);
    assert.equal(await dialog, true);
    assert.deepEqual(await app.invoke('plugin:app|version'), { ok: true, value: '0.1.5' });
    const saved = await app.invoke('save_clipboard_image', { data: [1, 2, 3] });
    assert.equal(saved.ok, true);
    assert.equal(await app.exec('return window.__dialogAnswer'), 'pending');
  });
});
