import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryTransport } from '../bridge/transport';
import { useAgentStore } from '../stores/agentStore';
import { isItemEnabled, type MenuItem } from '../ui/menus/types';
import { provideFrameServices, resetFrameTestState, storeAgent, testActions } from '../test/frameTestSupport';
import { hasUnreadAgents, type ActionId } from './actionRegistry';
import { buildMenus, buildRecentItems, shortenPath } from './menuModel';

const perform = (id: ActionId) => void testActions.get(id).perform();

beforeEach(resetFrameTestState);
afterEach(resetFrameTestState);

function menu(id: string, recent: string[] = []): MenuItem[] {
  return buildMenus(testActions, recent).find((entry) => entry.id === id)!.children!();
}

/** Each entry as "id" with a mark for disabled ("-") or a hint ("~"). */
function outline(items: MenuItem[]): string[] {
  return items.map((item) => {
    if (item.type === 'separator') return '|';
    if (item.type === 'hint') return `~${item.label}`;
    return isItemEnabled(item) ? item.id : `-${item.id}`;
  });
}

async function settle(): Promise<void> {
  for (let round = 0; round < 5; round += 1) await Promise.resolve();
}

describe('menu model', () => {
  it('lists the four menus in order', () => {
    expect(buildMenus(testActions).map((entry) => entry.label)).toEqual(['File', 'View', 'Agents', 'Help']);
  });

  it('with no agents, Agents shows the hint and nothing can act', () => {
    provideFrameServices({ removeAllAgents: vi.fn(), findNextUnread: vi.fn() });
    expect(outline(menu('agents'))).toEqual([
      '~No agents — Ctrl+N to start',
      '|',
      '-kill-all',
      '|',
      '-mark-all-read',
      '-next-unread',
      '-prev-unread',
    ]);
    useAgentStore.setState({ agents: [storeAgent('a')] });
    expect(outline(menu('agents'))).toEqual(['kill-all', '|', '-mark-all-read', '-next-unread', '-prev-unread']);
  });

  it('the focus items of the selected agent need a selection; Run and gstack do not', () => {
    expect(outline(menu('view'))).toEqual([
      'command-palette',
      '|',
      '-focus-chat',
      '-focus-diff',
      '-focus-terminal',
      'focus-run',
      'focus-gstack',
      '|',
      'reset-layout',
    ]);
    useAgentStore.setState({ selectedAgentId: 'a' });
    expect(outline(menu('view')).slice(2, 5)).toEqual(['focus-chat', 'focus-diff', 'focus-terminal']);
  });

  it('File offers the Codex items only when Codex is available, and spawning only once provided', () => {
    expect(outline(menu('file'))).toEqual([
      '-new-workspace-agent',
      '-new-free-agent',
      '|',
      'open-recent',
      '|',
      '-settings',
      '|',
      'exit',
    ]);
    useAgentStore.setState({ availableAgentTypes: ['ClaudeCode', 'Codex'] });
    provideFrameServices({ quickSpawn: vi.fn(async () => {}), quickSpawnFree: vi.fn(async () => {}) });
    expect(outline(menu('file')).slice(0, 5)).toEqual([
      'new-workspace-agent',
      'new-free-agent',
      '|',
      'new-codex-workspace-agent',
      'new-codex-free-agent',
    ]);
  });

  it('Settings, About and Check for Updates stay disabled until a view answers them', () => {
    const opened: string[] = [];
    const events = ['vorn:show-settings', 'vorn:show-about', 'vorn:check-for-updates'];
    const record = (event: Event) => opened.push(event.type);
    for (const event of events) window.addEventListener(event, record);
    expect(outline(menu('help'))).toEqual(['-check-updates', 'keyboard-shortcuts', '|', '-about']);
    expect(outline(menu('file'))).toContain('-settings');
    provideFrameServices({ settingsView: true, aboutView: true, updateCheck: true });
    expect(outline(menu('help'))).toEqual(['check-updates', 'keyboard-shortcuts', '|', 'about']);
    expect(outline(menu('file'))).toContain('settings');
    perform('settings');
    perform('about');
    perform('check-updates');
    for (const event of events) window.removeEventListener(event, record);
    expect(opened).toEqual(events);
  });

  it('Open Recent holds a hint when empty, else shortened paths and Clear Recently Opened', () => {
    expect(outline(buildRecentItems(testActions, []))).toEqual(['~No recent workspaces — open a folder to start']);
    provideFrameServices({ quickSpawn: vi.fn(async () => {}) });
    const items = buildRecentItems(testActions, ['C:\\work\\repos\\app', '/srv/app']);
    expect(items.map((item) => [item.id, item.label, item.tooltip])).toEqual([
      ['recent-ws-0', '…/repos/app', 'C:\\work\\repos\\app'],
      ['recent-ws-1', '/srv/app', '/srv/app'],
      ['sep-clear-recents', '', undefined],
      ['clear-recents', 'Clear Recently Opened', undefined],
    ]);
    // The File menu passes its list on to the submenu.
    const openRecent = menu('file', ['/a/b/c/d']).find((item) => item.id === 'open-recent')!;
    expect(openRecent.children!()[0].label).toBe('…/c/d');
  });

  it.each([
    ['C:\\work\\repos\\app', '…/repos/app'],
    ['/home/me/src/app/', '…/src/app'],
    ['repos/app', 'repos/app'],
    ['/app', '/app'],
    ['C:\\app', 'C:\\app'],
  ])('shortenPath(%s) is %s', (path, expected) => {
    expect(shortenPath(path)).toBe(expected);
  });
});

describe('hasUnreadAgents', () => {
  const now = 100_000;
  it.each([
    ['finished 3,001 ms ago', {}, true],
    ['finished exactly 3,000 ms ago', { lastOutput: now - 3000 }, false],
    ['acknowledged', { acknowledged: true }, false],
    ['without a task', { task: false }, false],
    ['without output', { lastOutput: null }, false],
  ] as const)('an agent %s: %s', (_, overrides, expected) => {
    const options = { acknowledged: false, task: true, lastOutput: (now - 3001) as number | null, ...overrides };
    useAgentStore.setState({
      agents: [storeAgent('a')],
      acknowledgedAgents: new Set(options.acknowledged ? ['a'] : []),
      agentTaskStartedAt: options.task ? { a: now - 10_000 } : {},
      agentLastOutput: options.lastOutput === null ? {} : { a: options.lastOutput },
    });
    expect(hasUnreadAgents(now)).toBe(expected);
  });
});

describe('menu actions', () => {
  it('window events carry the panel type', () => {
    const seen: unknown[] = [];
    const listener = (event: Event) => seen.push((event as CustomEvent).detail);
    window.addEventListener('vorn:focus-panel', listener);
    perform('focus-chat');
    perform('focus-gstack');
    window.removeEventListener('vorn:focus-panel', listener);
    expect(seen).toEqual([{ type: 'chat' }, { type: 'gstack' }]);
  });

  it('Exit calls exit_app at once', () => {
    memoryTransport.answer('exit_app', () => null);
    perform('exit');
    expect(memoryTransport.callsOf('exit_app')).toHaveLength(1);
  });

  it('a recent item reads the preferences again and spawns in the folder at its index', async () => {
    const quickSpawn = vi.fn(async () => {});
    provideFrameServices({ quickSpawn });
    memoryTransport.answer('get_preferences', () => ({ recentWorkspaces: ['/one', '/two'] }));
    void testActions.openRecentWorkspace(1);
    void testActions.openRecentWorkspace(5);
    await settle();
    expect(quickSpawn.mock.calls).toEqual([['/two']]);
  });

  it('Clear Recently Opened keeps every other preference', async () => {
    memoryTransport.answer('get_preferences', () => ({ theme: 'nord', recentWorkspaces: ['/one'] }));
    memoryTransport.answer('save_preferences', () => null);
    perform('clear-recents');
    await settle();
    expect(memoryTransport.callsOf('save_preferences')[0].args).toEqual({
      preferences: { theme: 'nord', recentWorkspaces: [] },
    });
  });

  it('Next and Previous Unread select what findNextUnread answers', () => {
    const findNextUnread = vi.fn(() => 'b');
    provideFrameServices({ findNextUnread });
    useAgentStore.setState({ agents: [storeAgent('a'), storeAgent('b')], selectedAgentId: 'a' });
    perform('prev-unread');
    expect(findNextUnread).toHaveBeenCalledWith(useAgentStore.getState().agents, expect.any(Set), {}, 'a', 'prev', {});
    expect(useAgentStore.getState().selectedAgentId).toBe('b');
  });

  it('Mark All Read acknowledges every agent; Command Palette toggles the palette', () => {
    useAgentStore.setState({ agents: [storeAgent('a'), storeAgent('b')] });
    perform('mark-all-read');
    expect([...useAgentStore.getState().acknowledgedAgents]).toEqual(['a', 'b']);
    perform('command-palette');
    expect(useAgentStore.getState().commandPaletteOpen).toBe(true);
  });
});
