// Self-update and rollback through packages made by scripts/package.sh. The program under test is
// packaged and installed with the package's install.sh; a "new version" of it (the same program
// with its version text raised, packaged and signed with a key made for the test) is served from
// loopback. Help › Check for Updates finds it, backs the installed program up, downloads it with
// progress and verifies it; closing the window installs it. The new version is a broken one: its
// application id is not valid, so every start of it fails before its window appears. Its fourth
// start (the first after an install is not counted) rolls back to the backup and starts the
// restored program, whose page takes the rollback record (to show its notice); the start after
// that is told nothing, and the broken version is not offered again.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  applicationId, extensionInPackage, holdsVersion, installAndServeUpdate, isAlive, processesOf, readText,
} from './lib/update_package.mjs';
import { isolatedFolders, launchApp, slow, waitFor } from './lib/vorn.mjs';

const statusLine = (app) => app.text('[role="contentinfo"] [role="status"]');

describe('self-update and rollback', () => {
  const folders = isolatedFolders('update');
  const config = path.join(folders.config, 'vorn');
  const installRoot = path.join(folders.data, 'vorn', 'app');
  let installedProgram;
  let oldVersion;
  let newVersion;
  let server;
  let updateEnv;
  let packageSize;

  before(async () => {
    ({ installedProgram, oldVersion, newVersion, packageSize, updateEnv, server } = await installAndServeUpdate(folders, { broken: true }));
  });

  after(() => {
    server?.close();
    for (const pid of processesOf(installedProgram)) process.kill(pid, 'SIGKILL');
    if (!process.env.VORN_E2E_KEEP) folders.remove();
  });

  test('a served update is found, backed up against, downloaded with progress, verified and installed on quit', { timeout: slow * 4 }, async () => {
    assert.ok(fs.existsSync(path.join(folders.data, 'applications', 'vorn.desktop')), 'install.sh registered the menu entry');
    const app = await launchApp({ name: 'update', folders, program: installedProgram, env: updateEnv });
    try {
      await app.waitForPage();
      assert.deepEqual(await app.invoke('get_app_version', {}), { ok: true, value: oldVersion });
      assert.equal(await app.exec('return typeof window.__vornReleaseMemory'), 'function',
        'the installed program gives its page the web process extension it was packaged with');
      await app.listen('update-download-progress');

      // Help › Check for Updates finds the update, backs up the installed version and downloads it.
      await app.clickText('[role="menubar"] [role="menuitem"]', 'Help');
      await app.clickText('[role="menu"] [role="menuitem"]', 'Check for Updates');
      await waitFor(async () => (await statusLine(app)) === 'Update ready — will install on restart', {
        timeout: slow,
        what: 'the update to be ready',
      });
      await app.screenshot('update-ready');
      assert.deepEqual(fs.readFileSync(path.join(config, 'previous-version', 'bin', 'vorn')), fs.readFileSync(installedProgram));
      assert.ok(fs.existsSync(path.join(config, '.just-updated')));
      const progress = await app.events('update-download-progress');
      assert.deepEqual(progress[0], { event: 'Started', content_length: packageSize });
      assert.deepEqual(progress.at(-1), { event: 'Finished' });
      const received = progress.slice(1, -1).reduce((sum, report) => sum + report.chunk_length, 0);
      assert.equal(received, packageSize);

      // A start that stays up for a minute marks its version stable; the new version's failures
      // only count as a crash loop against that mark.
      await waitFor(() => readText(path.join(config, 'stable-version.json')) === `"${oldVersion}"`, {
        timeout: slow * 2,
        what: 'the running version to be marked stable',
      });

      // Quitting (no agent runs, so the window's Close does not ask) installs the update.
      // The program may end before WebDriver has answered the click that ends it.
      await app.click('[aria-label="Window controls"] button[aria-label="Close"]').catch(() => {});
      assert.equal(await app.waitForExit({ timeout: slow }), 0);
    } finally {
      await app.close();
    }
    assert.ok(holdsVersion(installedProgram, newVersion), 'the new version is installed');
    assert.ok(fs.existsSync(path.join(installRoot, extensionInPackage)), 'the new version brought its web process extension');
    assert.deepEqual(fs.readdirSync(path.dirname(installRoot)).filter((name) => name.startsWith('.app-update')), [], 'no staging folder is left');
    assert.deepEqual(JSON.parse(fs.readFileSync(path.join(folders.data, 'vorn', 'preferences.json'), 'utf8')), { autoCheckUpdates: false },
      "the user's data beside the install folder stays");
  });

  test('a new version that fails before its window appears is rolled back on its fourth start, and told once', { timeout: slow * 6 }, async () => {
    const launches = () => JSON.parse(readText(path.join(config, 'launches.json')) ?? '[]');
    const env = { ...folders.env, ...updateEnv };
    // A start whose program finds the application's name still held on the session bus (by the
    // program just killed, until the bus notices) only hands over to it and ends: wait until the
    // name is free.
    const busNameFree = () =>
      execFileSync('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
        '--method', 'org.freedesktop.DBus.NameHasOwner', applicationId], { encoding: 'utf8' }).includes('false');
    let starts = 0;
    const start = async () => {
      await waitFor(busNameFree, { timeout: slow, what: 'the application name to be free on the bus' });
      const logFile = path.join(folders.tmp, `start-${++starts}.log`);
      const log = fs.openSync(logFile, 'w');
      const child = spawn(installedProgram, [], { env, cwd: folders.tmp, stdio: ['ignore', log, log] });
      fs.closeSync(log);
      const ended = new Promise((resolve) => child.on('exit', (status, signal) => resolve({ status, signal })));
      return { child, ended, log: () => readText(logFile) };
    };
    // The broken version ends by itself, before any window: it cannot start its application.
    const failsBeforeItsWindow = async (run) => {
      assert.deepEqual(await run.ended, { status: 101, signal: null }, run.log());
      assert.match(run.log(), /Failed to start the application/);
    };

    // Only the new version's starts may count as a crash loop: the old version's start of the
    // test before must have left the one-minute window.
    await waitFor(() => launches().every((entry) => Date.now() / 1000 - entry.timestamp > 61), {
      timeout: slow * 2,
      what: 'the earlier starts to leave the crash-loop window',
    });
    // The first start after the install is not counted: it takes the marker and fails.
    let run = await start();
    await failsBeforeItsWindow(run);
    assert.equal(fs.existsSync(path.join(config, '.just-updated')), false);
    // Two recorded starts that fail.
    for (const count of [1, 2]) {
      run = await start();
      await failsBeforeItsWindow(run);
      assert.equal(launches().filter((entry) => entry.version === newVersion).length, count, `launch ${count} is recorded`);
    }
    // The third recorded start within a minute hands over to the rollback and ends by itself.
    run = await start();
    assert.deepEqual(await run.ended, { status: 0, signal: null }, run.log());
    assert.deepEqual(JSON.parse(readText(path.join(config, 'rollback-info.json'))), {
      current_version: newVersion,
      previous_version: oldVersion,
    });

    // The rollback script restores the backup and starts the restored program, whose page takes
    // the record and shows the notice.
    await waitFor(() => holdsVersion(installedProgram, oldVersion), { timeout: slow, what: 'the backup to be restored' });
    const restored = await waitFor(() => processesOf(installedProgram)[0], { timeout: slow, what: 'the restored program to start' });
    await waitFor(() => !fs.existsSync(path.join(config, 'rollback-info.json')), {
      timeout: slow,
      what: 'the restored program to take the rollback record',
    });
    process.kill(restored, 'SIGTERM');
    await waitFor(() => !isAlive(restored), { timeout: slow, what: 'the restored program to end' });

    // Started again, the program is the old version, and the rollback is not told twice.
    const app = await launchApp({ name: 'rolled-back', folders, program: installedProgram, env: updateEnv });
    try {
      await app.waitForPage();
      assert.deepEqual(await app.invoke('get_app_version', {}), { ok: true, value: oldVersion });
      assert.equal(await app.exec('return typeof window.__vornReleaseMemory'), 'function',
        'the installed program gives its page the web process extension it was packaged with');
      assert.deepEqual(await app.invoke('get_rollback_info', {}), { ok: true, value: null });
      // The version that was rolled back is still served, and is not offered again.
      assert.deepEqual(await app.invoke('check_for_update', {}), { ok: true, value: null });
      await app.paint();
      assert.equal(await app.exec(`return [...document.querySelectorAll('[role="dialog"] h2')].some((e) => e.textContent === 'Version Rolled Back');`), false);
      await app.screenshot('update-rolled-back');
    } finally {
      await app.close();
    }
  });
});
