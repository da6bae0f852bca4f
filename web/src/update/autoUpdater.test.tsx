import { act, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { UPDATE_DOWNLOAD_PROGRESS, type UpdateDownloadProgressPayload } from '../bridge/events';
import { memoryTransport } from '../bridge/transport';
import { StatusBar } from '../frame/StatusBar';
import { runCloseFlow, runRestartFlow } from '../session/closeFlow';
import { windowEvents } from '../lib/windowEvents';
import type { FoundUpdateRecord } from '../types/records';
import {
  getPendingUpdate,
  installUpdateOnQuit,
  performCheck,
  resetUpdateFlow,
  UPDATE_CHECK_INTERVAL_MS,
  UPDATE_RETRY_DELAY_MS,
  STATUS_BAR_UPDATES,
  useAutoUpdater,
} from './autoUpdater';
import { UpdateNotices } from './UpdateNotices';
import { useCheckForUpdatesEvent } from './useUpdateChecks';
import { INITIAL_UPDATE_FIELDS, useUpdateStore } from '../stores/updateStore';
import { useToastStore } from '../stores/toastStore';

const store = () => useUpdateStore.getState();
const FOUND: FoundUpdateRecord = { version: '0.2.0', date: '2027-01-05', body: 'Faster merges' };
const DAY_MS = 86_400_000;

interface CoreScript {
  /** The check's answer, or a failure text. */
  check?: FoundUpdateRecord | null | { fail: string };
  backupFails?: string;
  progress?: UpdateDownloadProgressPayload[];
  downloadFails?: string;
}

/** The core's updater commands as the page sees them, answering from a script. */
function fakeCore(script: CoreScript = {}): void {
  const { check = FOUND, progress = [] } = script;
  memoryTransport.answer('check_for_update', () => {
    if (check !== null && 'fail' in check) throw check.fail;
    return check;
  });
  memoryTransport.answer('backup_current_version', () => {
    if (script.backupFails) throw script.backupFails;
    return null;
  });
  memoryTransport.answer('download_update', () => {
    for (const payload of progress) memoryTransport.emit(UPDATE_DOWNLOAD_PROGRESS, payload);
    if (script.downloadFails) throw script.downloadFails;
    return null;
  });
  memoryTransport.answer('install_update', () => null);
  memoryTransport.answer('release_update', () => null);
}

const commands = () => memoryTransport.calls.map((call) => call.command);
const checks = () => memoryTransport.callsOf('check_for_update').length;

/** Lets the fake time run, with the promises it releases. */
async function elapse(ms: number): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

let consoleError: ReturnType<typeof vi.spyOn>;
let consoleWarn: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_700_000_000_000);
  useUpdateStore.setState(INITIAL_UPDATE_FIELDS);
  resetUpdateFlow();
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  consoleWarn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  resetUpdateFlow();
  vi.useRealTimers();
  consoleError.mockRestore();
  consoleWarn.mockRestore();
});

describe('performCheck', () => {
  it('backs up, then downloads a found update with progress and holds it until quit installs it', async () => {
    fakeCore({
      progress: [
        { event: 'Started', content_length: 200 },
        { event: 'Progress', chunk_length: 50 },
        { event: 'Progress', chunk_length: 101 },
        { event: 'Progress', chunk_length: 49 },
        { event: 'Finished' },
      ],
    });
    const seen: string[] = [];
    const unsubscribe = useUpdateStore.subscribe((state, before) => {
      if (state.status !== before.status || state.progress !== before.progress) {
        seen.push(`${state.status} ${state.progress}`);
      }
    });
    await performCheck();
    unsubscribe();

    expect(seen).toEqual([
      'checking 0',
      'available 0',
      'downloading 0',
      'downloading 25',
      'downloading 76',
      'downloading 100',
      'ready 100',
    ]);
    expect(store().updateInfo).toEqual({ version: '0.2.0', date: '2027-01-05', body: 'Faster merges' });
    expect(store().readySince).toBe(1_700_000_000_000);
    expect(commands()).toEqual(['check_for_update', 'backup_current_version', 'download_update']);
    // The progress subscription ends with the download.
    expect(memoryTransport.listenerCount(UPDATE_DOWNLOAD_PROGRESS)).toBe(0);
    expect(getPendingUpdate()?.version).toBe('0.2.0');

    await installUpdateOnQuit();
    expect(store().status).toBe('installing');
    expect(memoryTransport.callsOf('install_update')).toHaveLength(1);
  });

  it('an update without date or body keeps them absent', async () => {
    fakeCore({ check: { version: '0.2.0', date: null, body: null } });
    await performCheck();
    expect(store().updateInfo).toEqual({ version: '0.2.0' });
  });

  it('a download that never states its size stays at 0% until it completes', async () => {
    fakeCore({
      progress: [
        { event: 'Started', content_length: null },
        { event: 'Progress', chunk_length: 4096 },
        { event: 'Finished' },
      ],
    });
    const progress: number[] = [];
    const unsubscribe = useUpdateStore.subscribe((state) => progress.push(state.progress));
    await performCheck();
    unsubscribe();
    expect(progress.every((value) => value === 0 || value === 100)).toBe(true);
    expect(store()).toMatchObject({ status: 'ready', progress: 100 });
  });

  it('no update goes back to idle; nothing is backed up', async () => {
    fakeCore({ check: null });
    await performCheck();
    expect(store().status).toBe('idle');
    expect(commands()).toEqual(['check_for_update']);
    expect(getPendingUpdate()).toBeNull();
  });

  it('does nothing unless idle', async () => {
    fakeCore();
    useUpdateStore.setState({ status: 'downloading' });
    await performCheck();
    expect(commands()).toEqual([]);
  });

  it('a failed backup skips the download for good', async () => {
    fakeCore({ backupFails: 'Disk full: no space' });
    await performCheck();
    expect(store()).toMatchObject({ status: 'error', error: 'Backup failed — update skipped' });
    expect(consoleWarn).toHaveBeenCalledWith('Backup failed, skipping update:', 'Disk full: no space');
    expect(commands()).not.toContain('download_update');
    await elapse(UPDATE_RETRY_DELAY_MS * 2);
    expect(checks()).toBe(1);
  });

  it('a failed download is kept as the error and not retried', async () => {
    fakeCore({ progress: [{ event: 'Started', content_length: 10 }], downloadFails: 'connection reset' });
    await performCheck();
    expect(store()).toMatchObject({ status: 'error', error: 'connection reset' });
    expect(consoleError).toHaveBeenCalledWith('Update download failed:', 'connection reset');
    expect(memoryTransport.listenerCount(UPDATE_DOWNLOAD_PROGRESS)).toBe(0);
    await elapse(UPDATE_RETRY_DELAY_MS * 2);
    expect(checks()).toBe(1);
    // Nothing was downloaded, so quitting installs nothing.
    await installUpdateOnQuit();
    expect(memoryTransport.callsOf('install_update')).toHaveLength(0);
  });

  it('a failed check is tried again once, one hour later', async () => {
    fakeCore({ check: { fail: 'could not resolve host' } });
    await performCheck();
    expect(store()).toMatchObject({ status: 'error', error: 'could not resolve host' });
    expect(consoleError).toHaveBeenCalledWith('Auto-update check failed:', 'could not resolve host');

    fakeCore({ check: null });
    await elapse(UPDATE_RETRY_DELAY_MS - 1);
    expect(checks()).toBe(1);
    await elapse(1);
    expect(checks()).toBe(2);
    expect(store()).toMatchObject({ status: 'idle', error: null });
    await elapse(UPDATE_RETRY_DELAY_MS * 3);
    expect(checks()).toBe(2);
  });

  it.each(['Signature verification failed', 'package SIGNATURE does not match', 'bad signature'])(
    'a check failing with "%s" is never retried',
    async (message) => {
      fakeCore({ check: { fail: message } });
      await performCheck();
      expect(store().error).toBe(message);
      await elapse(UPDATE_RETRY_DELAY_MS * 5);
      expect(checks()).toBe(1);
      expect(store().status).toBe('error');
    },
  );

  it('a new check first releases the update held from the last one', async () => {
    fakeCore({ backupFails: 'read-only' });
    await performCheck();
    expect(getPendingUpdate()).not.toBeNull();
    store().reset();
    fakeCore({ check: null });
    await performCheck();
    expect(commands().slice(-2)).toEqual(['release_update', 'check_for_update']);
    expect(getPendingUpdate()).toBeNull();
  });

  it('closing the window installs the ready update before the program exits', async () => {
    fakeCore();
    memoryTransport.answer('persist_session', () => null);
    memoryTransport.answer('exit_app', () => null);
    await performCheck();
    await runCloseFlow();
    expect(commands().slice(-3)).toEqual(['persist_session', 'install_update', 'exit_app']);
  });

  it('a failed install on quit is logged and the quit goes on', async () => {
    fakeCore();
    await performCheck();
    memoryTransport.answer('install_update', () => {
      throw 'staging folder not writable';
    });
    await expect(installUpdateOnQuit()).resolves.toBeUndefined();
    expect(consoleError).toHaveBeenCalledWith('Install-on-quit failed:', 'staging folder not writable');
  });
});

describe('useAutoUpdater', () => {
  function mountRoot(autoCheck: boolean | null) {
    return renderHook(
      ({ value }) => {
        const check = useAutoUpdater(value);
        useCheckForUpdatesEvent(check);
      },
      { initialProps: { value: autoCheck } },
    );
  }

  it('checks at start once the preference is known, then every four hours while idle', async () => {
    fakeCore({ check: null });
    const root = mountRoot(null);
    await elapse(0);
    expect(checks()).toBe(0);
    root.rerender({ value: true });
    await elapse(0);
    expect(checks()).toBe(1);
    await elapse(UPDATE_CHECK_INTERVAL_MS);
    expect(checks()).toBe(2);
    // Not idle: the four-hourly check skips its turn.
    useUpdateStore.setState({ status: 'ready' });
    await elapse(UPDATE_CHECK_INTERVAL_MS);
    expect(checks()).toBe(2);
    root.unmount();
    useUpdateStore.setState({ status: 'idle' });
    await elapse(UPDATE_CHECK_INTERVAL_MS * 2);
    expect(checks()).toBe(2);
  });

  it('with automatic checks off, only the menu checks', async () => {
    fakeCore({ check: null });
    mountRoot(false);
    await elapse(UPDATE_CHECK_INTERVAL_MS * 2);
    expect(checks()).toBe(0);
    act(() => {
      windowEvents.checkForUpdates.send();
    });
    await elapse(0);
    expect(checks()).toBe(1);
  });

  it('the menu check always answers, and checks again at once after a failure', async () => {
    useToastStore.setState({ toasts: [] });
    const toasts = () => useToastStore.getState().toasts.map((toast) => `${toast.variant}: ${toast.message}`);
    const menu = async () => {
      act(() => {
        windowEvents.checkForUpdates.send();
      });
      await elapse(0);
    };
    mountRoot(false);
    fakeCore({ check: { fail: 'Connection refused' } });
    await menu();
    expect(store().status).toBe('error');
    expect(toasts()).toEqual(['error: Could not check for updates: Connection refused']);

    // At once, without waiting for the hourly retry; the retry then no longer runs.
    fakeCore({ check: null });
    await menu();
    expect(checks()).toBe(2);
    expect(store().status).toBe('idle');
    expect(toasts().at(-1)).toBe('info: Vorn is up to date');
    await elapse(UPDATE_RETRY_DELAY_MS);
    expect(checks()).toBe(2);

    fakeCore({ check: FOUND });
    await menu();
    expect(toasts().at(-1)).toBe('info: Update available: 0.2.0');
    expect(store().status).toBe('ready');
    // With the update on its way the menu names it again and starts nothing.
    await menu();
    expect(checks()).toBe(3);
    expect(toasts()).toHaveLength(4);
    expect(toasts().at(-1)).toBe('info: Update available: 0.2.0');
  });

  it('a menu check asked for while a check runs is answered by it; automatic checks stay quiet', async () => {
    useToastStore.setState({ toasts: [] });
    let finish: (value: null) => void = () => undefined;
    memoryTransport.answer('check_for_update', () => new Promise((resolve) => (finish = resolve)));
    mountRoot(true);
    await elapse(0);
    expect(store().status).toBe('checking');
    act(() => {
      windowEvents.checkForUpdates.send();
    });
    finish(null);
    await elapse(0);
    expect(checks()).toBe(1);
    expect(useToastStore.getState().toasts.map((toast) => toast.message)).toEqual(['Vorn is up to date']);

    fakeCore({ check: { fail: 'offline' } });
    await elapse(UPDATE_CHECK_INTERVAL_MS);
    expect(store().status).toBe('error');
    expect(useToastStore.getState().toasts).toHaveLength(1);
  });

  it('a retry still pending when the page goes away never runs', async () => {
    fakeCore({ check: { fail: 'offline' } });
    const root = mountRoot(true);
    await elapse(0);
    expect(store().status).toBe('error');
    root.unmount();
    await elapse(UPDATE_RETRY_DELAY_MS * 2);
    expect(checks()).toBe(1);
  });

  it.each([
    ['the first start', null, '0.1.5', false],
    ['the same version again', '0.1.5', '0.1.5', false],
    ['a newer version', '0.1.4', '0.1.5', true],
    ['an older version after a rollback', '0.1.6', '0.1.5', true],
  ])('%s: What is new is due = %s', async (_case, stored, running, due) => {
    if (stored !== null) localStorage.setItem('vorn-previous-version', stored);
    memoryTransport.answer('plugin:app|version', () => running);
    memoryTransport.answer('get_rollback_info', () => null);
    mountRoot(false);
    await elapse(0);
    expect(store().showWhatsNew).toBe(due);
    expect(localStorage.getItem('vorn-previous-version')).toBe(running);
  });

  it('a rollback answered late is still told before What is new', async () => {
    localStorage.setItem('vorn-previous-version', '0.1.6');
    memoryTransport.answer('plugin:app|version', () => '0.1.5');
    let answerRollback: (record: unknown) => void = () => undefined;
    memoryTransport.answer('get_rollback_info', () => new Promise((resolve) => (answerRollback = resolve)));
    render(<UpdateNotices />);
    mountRoot(false);
    await elapse(0);
    expect(screen.queryByRole('dialog')).toBeNull();

    answerRollback({ current_version: '0.1.6', previous_version: '0.1.5' });
    await elapse(0);
    expect(screen.getByRole('dialog', { name: 'Version Rolled Back' })).toBeTruthy();
    act(() => screen.getByRole('button', { name: 'Got it' }).click());
    expect(screen.getByRole('dialog', { name: "What's New in Vorn" })).toBeTruthy();
    expect(screen.getByRole('heading', { level: 3 }).textContent).toMatch(/^v0\.1\.5 — /);
  });
});

describe('status bar', () => {
  it.each([
    ['a refused signature', { downloadFails: 'Signature verification failed: the package is not signed' }],
    ['a stalled server given up', { downloadFails: 'The download from https://u/p was given up: too slow' }],
    ['an endless body', { downloadFails: 'The download from https://u/p is larger than 536870912 bytes' }],
    ['a failed backup', { backupFails: 'Disk full' }],
  ] as const)('after %s the status bar names the failure until the next check', async (_, script) => {
    fakeCore({ progress: [{ event: 'Started', content_length: 100 }], ...script });
    const bar = render(<StatusBar updates={{ ...STATUS_BAR_UPDATES, restart: runRestartFlow }} />);
    await act(() => performCheck());
    const reason = 'downloadFails' in script ? script.downloadFails : 'Backup failed — update skipped';
    expect(screen.getByRole('status').textContent).toBe(`Update failed: ${reason}`);
    // A failed check of its own says nothing there.
    store().reset();
    fakeCore({ check: { fail: 'offline' } });
    await act(() => performCheck());
    bar.rerender(<StatusBar updates={{ ...STATUS_BAR_UPDATES, restart: runRestartFlow }} />);
    expect(screen.getByRole('status').textContent).toBe('');
  });

  it('a failed "Restart to update" names its failure', async () => {
    fakeCore();
    memoryTransport.answer('persist_session', () => null);
    memoryTransport.answer('install_update', () => {
      throw 'Install failed: the folder is read-only';
    });
    await performCheck();
    vi.setSystemTime(Date.now() + DAY_MS + 1);
    render(<StatusBar updates={{ ...STATUS_BAR_UPDATES, restart: runRestartFlow }} />);
    await act(async () => screen.getByRole('button', { name: 'Restart to update' }).click());
    expect(screen.getByRole('status').textContent).toBe('Update failed: Install failed: the folder is read-only');
  });

  it('offers "Restart to update" only once the ready update is more than a day old', async () => {
    fakeCore();
    await performCheck();
    const bar = render(<StatusBar updates={{ ...STATUS_BAR_UPDATES, restart: runRestartFlow }} />);
    expect(screen.getByText('Update ready — will install on restart')).toBeTruthy();
    vi.setSystemTime(Date.now() + DAY_MS);
    bar.rerender(<StatusBar updates={{ ...STATUS_BAR_UPDATES, restart: runRestartFlow }} />);
    expect(screen.getByText('Update ready — will install on restart')).toBeTruthy();
    vi.setSystemTime(Date.now() + 1);
    bar.rerender(<StatusBar updates={{ ...STATUS_BAR_UPDATES, restart: runRestartFlow }} />);
    expect(screen.getByRole('button', { name: 'Restart to update' })).toBeTruthy();
  });
});
