import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  closeWindow,
  getAppVersion,
  invokeRaw,
  isDesktopHost,
  isWindowMaximized,
  listenRaw,
  memoryTransport,
  minimizeWindow,
  onWindowResized,
  openUrl,
  pickFolder,
  sendNotification,
  toggleMaximizeWindow,
} from './transport';

afterEach(() => {
  delete window.__VORN__;
});

describe('framework helpers', () => {
  const cases: Array<[string, () => Promise<unknown>, string, Record<string, unknown>]> = [
    ['minimize', minimizeWindow, 'plugin:window|minimize', {}],
    ['toggle maximize', toggleMaximizeWindow, 'plugin:window|toggle_maximize', {}],
    ['close', closeWindow, 'plugin:window|close', {}],
    ['maximized', isWindowMaximized, 'plugin:window|is_maximized', {}],
    ['version', getAppVersion, 'plugin:app|version', {}],
    [
      'folder',
      () => pickFolder('Select workspace folder'),
      'plugin:dialog|open',
      { directory: true, multiple: false, title: 'Select workspace folder' },
    ],
    [
      'notify',
      () => sendNotification('Vorn', 'Agent Otter has finished'),
      'plugin:notification|notify',
      { title: 'Vorn', body: 'Agent Otter has finished' },
    ],
    ['open url', () => openUrl('http://localhost:3000'), 'plugin:opener|open_url', { url: 'http://localhost:3000' }],
  ];

  it.each(cases)('%s sends %s', async (_name, call, command, args) => {
    memoryTransport.answer(command, () => null);
    await call();
    expect(memoryTransport.calls).toEqual([{ command, args }]);
  });

  it('shapes the answers of the typed helpers', async () => {
    memoryTransport.answer('plugin:window|is_maximized', () => true);
    memoryTransport.answer('plugin:app|version', () => '0.1.5');
    expect(await isWindowMaximized()).toBe(true);
    expect(await getAppVersion()).toBe('0.1.5');
    // A dismissed dialog answers null; anything that is not one path counts as dismissed.
    for (const [answer, expected] of [
      ['/home/me/repo', '/home/me/repo'],
      [null, null],
      [['/a', '/b'], null],
    ] as const) {
      memoryTransport.answer('plugin:dialog|open', () => answer);
      expect(await pickFolder('t')).toBe(expected);
    }
  });

  it('delivers window-resized to its follower until unsubscribed', async () => {
    const sizes: unknown[] = [];
    const stop = await onWindowResized((size) => sizes.push(size));
    memoryTransport.emit('window-resized', { width: 800, height: 600, maximized: false });
    stop();
    memoryTransport.emit('window-resized', { width: 1, height: 1, maximized: true });
    expect(sizes).toEqual([{ width: 800, height: 600, maximized: false }]);
  });
});

describe('host selection', () => {
  it('uses the stand-in without a desktop layer, with the framework rejection for unknown commands', async () => {
    expect(isDesktopHost()).toBe(false);
    await expect(invokeRaw('get-diff', {})).rejects.toBe('Command get-diff not found');
  });

  it('uses the injected host when present, and turns a throwing host into a rejected text', async () => {
    const invoke = vi.fn(() => Promise.resolve(42));
    const listen = vi.fn(() => {
      throw new Error('no listeners');
    });
    window.__VORN__ = { invoke, listen };
    expect(isDesktopHost()).toBe(true);
    await expect(invokeRaw('get_agents', {})).resolves.toBe(42);
    expect(invoke).toHaveBeenCalledWith('get_agents', {});
    await expect(listenRaw('agent-output', () => undefined)).rejects.toBe('no listeners');
    expect(memoryTransport.calls).toEqual([]);
  });
});
