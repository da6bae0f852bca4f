// The browser that open_url starts gets the environment the user started the program with: a
// variable of the user's reaches it, and the settings the program made for itself where no GPU
// exists (GDK_GL, WEBKIT_DISABLE_DMABUF_RENDERER, WEBKIT_WEB_RENDER_DEVICE_FILE) do not. The
// "browser" is a small script registered in the fake data folder as the default handler of http.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { childProcesses, isolatedFolders, launchApp, slow, waitFor } from './lib/vorn.mjs';

const ownVariables = ['GDK_GL', 'WEBKIT_DISABLE_DMABUF_RENDERER', 'WEBKIT_WEB_RENDER_DEVICE_FILE'];

test('the browser opened for a url gets the user\'s environment, not the program\'s own settings', { timeout: slow * 2 }, async () => {
  const folders = isolatedFolders('opener');
  const opened = path.join(folders.root, 'opened.json');
  const browser = path.join(folders.root, 'browser');
  fs.writeFileSync(browser, `#!/usr/bin/env python3
import json, os, sys
with open(${JSON.stringify(`${opened}.tmp`)}, "w") as f:
    json.dump({"url": sys.argv[1], "env": dict(os.environ)}, f)
os.replace(${JSON.stringify(`${opened}.tmp`)}, ${JSON.stringify(opened)})
`, { mode: 0o755 });
  fs.mkdirSync(path.join(folders.data, 'applications'));
  fs.writeFileSync(path.join(folders.data, 'applications', 'vorn-test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test Browser\nExec=${browser} %u\nMimeType=x-scheme-handler/http;\n`);
  fs.writeFileSync(path.join(folders.config, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=vorn-test-browser.desktop\n');
  // The user set none of the program's own variables; without a GPU the program sets them.
  for (const name of ownVariables) delete folders.env[name];
  const app = await launchApp({ name: 'opener', folders, env: { VORN_E2E_USERS_OWN: 'kept' } });
  try {
    await app.waitForPage();
    const answer = await app.invoke('plugin:opener|open_url', { url: 'http://127.0.0.1:1/opened' });
    assert.deepEqual(answer, { ok: true, value: null });
    const seen = await waitFor(() => (fs.existsSync(opened) ? JSON.parse(fs.readFileSync(opened, 'utf8')) : null), {
      timeout: slow, what: 'the browser to start',
    });
    assert.equal(seen.url, 'http://127.0.0.1:1/opened');
    assert.equal(seen.env.VORN_E2E_USERS_OWN, 'kept');
    assert.equal(seen.env.HOME, folders.home);
    assert.deepEqual(ownVariables.filter((name) => name in seen.env), []);
    // Where no GPU exists the program did set them for itself: its web process has them.
    if (!fs.existsSync('/dev/dri')) {
      const webProcess = childProcesses(app.pid()).find((pid) => fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('WebKitWebProcess'));
      const own = fs.readFileSync(`/proc/${webProcess}/environ`, 'utf8').split('\0');
      assert.ok(own.includes('GDK_GL=disable'), 'the program\'s own children have the setting');
    }
  } finally {
    await app.close();
    folders.remove();
  }
});
