// How the program ends: its exit statuses.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { isolatedFolders, launchApp, runProgram, slow } from './lib/vorn.mjs';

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
