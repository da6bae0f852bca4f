// How the program ends: its exit statuses.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { Tray } from './lib/tray.mjs';
import { childProcesses, isolatedFolders, launchApp, runProgram, slow, waitFor } from './lib/vorn.mjs';

// The WebKit web process that the program started (its child), or null.
function webProcessOf(pid) {
  for (const child of childProcesses(pid)) {
    try {
      if (fs.readFileSync(`/proc/${child}/cmdline`, 'utf8').includes('WebKitWebProcess')) return child;
    } catch {
      // Ended meanwhile.
    }
  }
  return null;
}

test('exit_app ends the program with status 0', { timeout: slow * 2 }, async () => {
  const app = await launchApp({ name: 'exit-app' });
  try {
    await app.waitForPage();
    // The answer may or may not arrive before the program ends.
    app.invoke('exit_app', {}).catch(() => {});
    assert.equal(await app.waitForExit(), 0);
  } finally {
    await app.close();
  }
});

test('the process facility ends the program with the status asked for', { timeout: slow * 2 }, async () => {
  const app = await launchApp({ name: 'process-exit' });
  try {
    await app.waitForPage();
    app.invoke('plugin:process|exit', { code: 7 }).catch(() => {});
    assert.equal(await app.waitForExit(), 7);
  } finally {
    await app.close();
  }
});

test('a data folder that cannot be created ends the program with status 101', async () => {
  const folders = isolatedFolders('no-data-folder');
  try {
    const blocker = path.join(folders.home, 'blocker');
    fs.writeFileSync(blocker, 'a regular file');
    const env = { ...folders.env, XDG_DATA_HOME: path.join(blocker, 'data') };
    // No display is needed to get this far: the data folder comes first.
    delete env.DISPLAY;
    const result = await runProgram(['--automation', 'extra', 'arguments'], { env });
    assert.equal(result.status, 101);
    assert.equal(result.stderr.trim(),
      'Failed to initialize session manager: StaleSession("Failed to create data dir: Not a directory (os error 20)")');
  } finally {
    folders.remove();
  }
});

test('the tray shows the idle text and its menu; Quit ends the program at once with 0', { timeout: slow * 2 }, async () => {
  const app = await launchApp({ name: 'tray' });
  try {
    await app.waitForPage();
    const tray = await waitFor(() => Tray.of(app.pid()), { what: 'the tray icon on the session bus' });
    assert.equal(await tray.title(), 'Vorn (idle)');
    assert.deepEqual((await tray.menu()).map((item) => item.label), ['Show Vorn', 'Quit']);
    await tray.click('Show Vorn');
    assert.deepEqual(await app.invoke('plugin:window|is_visible'), { ok: true, value: true });
    // No close confirmation: the page is never asked.
    await tray.click('Quit');
    assert.equal(await app.waitForExit(), 0);
  } finally {
    await app.close();
  }
});

test('restart replaces the program in place, and the new one owns the single instance', { timeout: slow * 2 }, async () => {
  const app = await launchApp({ name: 'restart' });
  try {
    await app.waitForPage();
    const pid = app.pid();
    const oldWebProcess = await waitFor(() => webProcessOf(pid), { what: 'the web process' });
    // The connection to the driver ends with the old program, so the call is never answered.
    app.invoke('plugin:process|restart', {}).catch(() => {});
    await waitFor(() => {
      const current = webProcessOf(pid);
      return current !== null && current !== oldWebProcess;
    }, { timeout: slow, what: 'the restarted program to start its page' });
    assert.equal(app.exitStatus(), null);
    // A start of the program hands over to the restarted one, which therefore owns the bus name.
    const second = await runProgram([], { env: app.folders.env });
    assert.equal(second.status, 0, second.stderr);
    assert.equal(app.exitStatus(), null);
    process.kill(pid, 0);
  } finally {
    await app.close();
  }
});
