import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from './App';
import { memoryTransport } from './bridge/transport';
import { useAgentStore } from './stores/agentStore';
import { useDialogStore } from './stores/dialogStore';
import { FakeResizeObserver, installFakeResizeObserver } from './test/fakeResizeObserver';
import { addAgents, agentRecord, answerDialog, resetPageState } from './test/pageFixtures';

// The conversation panel measures its terminal even with no agent shown; jsdom cannot run xterm.
vi.mock('@xterm/xterm', () => import('./test/fakeTerminal'));
vi.mock('@xterm/addon-fit', () => import('./test/fakeTerminal'));
vi.mock('@xterm/addon-serialize', () => import('./test/fakeTerminal'));
vi.mock('@xterm/addon-unicode-graphemes', () => import('./test/fakeTerminal'));

installFakeResizeObserver();

const DEFAULT_LAYOUTS = { activePreset: 'default', presets: {} };

beforeEach(() => {
  resetPageState();
  memoryTransport.answer('get_layouts', () => DEFAULT_LAYOUTS);
  memoryTransport.answer('save_layouts', () => null);
});

afterEach(() => {
  document.title = '';
});

/** Waits until the dock stands with every tab drawn (the library draws tabs in a later commit). */
async function dockReady(waitFor_: typeof waitFor | typeof vi.waitFor = waitFor) {
  await waitFor_(
    () => {
      const tabs = document.querySelectorAll('.dv-tab');
      expect(tabs.length).toBeGreaterThan(0);
      for (const tab of tabs) expect(tab.getAttribute('data-panel-type')).not.toBeNull();
    },
    { timeout: 15000 },
  );
}

async function renderApp() {
  // The welcome card of a fresh profile is modal: the frame's shortcuts rest under it.
  localStorage.setItem('vorn_welcomed', 'true');
  const view = render(<App />);
  await dockReady();
  act(() => FakeResizeObserver.resize(screen.getByTestId('dock'), 1200, 800));
  return view;
}

const tabLabels = () =>
  Array.from(document.querySelectorAll('.dv-tab')).map((tab) => [
    tab.getAttribute('data-panel-type'),
    tab.querySelector('span')?.textContent,
  ]);

const savedLayouts = () => memoryTransport.callsOf('save_layouts').map((call) => call.args.layouts);
const status = () => useAgentStore.getState().statusMessage;

function send(name: string, detail?: object) {
  act(() => {
    window.dispatchEvent(new CustomEvent(name, detail ? { detail } : undefined));
  });
}

describe('page root', () => {
  it('stands the default layout with every panel tab and writes nothing', async () => {
    await renderApp();
    expect(tabLabels()).toEqual([
      ['agents', 'Agents'],
      ['chat', 'Chat'],
      ['diff', 'Source Control'],
      ['run', 'Run'],
      ['terminal', 'Terminal'],
      ['gstack', 'gstack'],
    ]);
    expect(screen.getByText('Workspace Agent')).toBeTruthy();
    expect(screen.getByTitle('Close source control')).toBeTruthy();
    expect(memoryTransport.callsOf('get_layouts')).toHaveLength(1);
    expect(savedLayouts()).toEqual([]);
  });

  it('mounts the default layout also when the layouts cannot be read', async () => {
    memoryTransport.answer('get_layouts', () => {
      throw 'Permission denied (os error 13)';
    });
    await renderApp();
    expect(tabLabels()).toHaveLength(6);
    expect(status()).toBeNull();
  });

  it('keeps the window title and the Agents tab count in step with the agents', async () => {
    await renderApp();
    expect(document.title).toBe('Vorn');
    addAgents(agentRecord('a'));
    expect(document.title).toBe('Vorn — 1 agent');
    addAgents(agentRecord('b'), agentRecord('c'));
    expect(document.title).toBe('Vorn — 3 agents');
    expect(screen.getByText('(3)')).toBeTruthy();
    act(() => {
      for (const id of ['a', 'b', 'c']) useAgentStore.getState().onAgentRemoved(id);
    });
    expect(document.title).toBe('Vorn');
    expect(screen.queryByText('(0)')).toBeNull();
  });

  it('makes the Agents tab glow while an agent waits to be seen', async () => {
    await renderApp();
    const label = () => document.querySelector('.dv-tab[data-panel-type="agents"] span')!;
    addAgents(agentRecord('a'));
    // A task the agent works on: its row shows that it waits once its output has gone quiet.
    act(() => useAgentStore.setState({ agentTaskStartedAt: { a: Date.now() - 10_000 } }));
    act(() => useAgentStore.setState({ agentLastOutput: { a: Date.now() - 2000 } }));
    expect(label().classList.contains('animate-glow-waiting')).toBe(false);
    act(() => useAgentStore.setState({ agentLastOutput: { a: Date.now() - 4000 } }));
    expect(label().classList.contains('animate-glow-waiting')).toBe(true);
    act(() => useAgentStore.getState().acknowledgeAgent('a'));
    expect(label().classList.contains('animate-glow-waiting')).toBe(false);
  });

  it('never lets the web view open its own context menu', async () => {
    await renderApp();
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    screen.getByTestId('dock').dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
  });

  it('opens the palette with Ctrl+K, whose focus rows reach the dock', async () => {
    await renderApp();
    fireEvent.keyDown(window, { key: 'k', code: 'KeyK', ctrlKey: true });
    expect(screen.getByRole('dialog', { name: 'Command palette' })).toBeTruthy();
    fireEvent.click(screen.getByText('Focus Terminal'));
    expect(screen.queryByRole('dialog', { name: 'Command palette' })).toBeNull();
    expect(document.querySelector('.dv-tab[data-panel-type="terminal"]')!.classList.contains('dv-active-tab')).toBe(
      true,
    );
  });

  it('brings a panel to the front on a focus request and ignores one without a type', async () => {
    await renderApp();
    send('vorn:focus-panel', { type: 'terminal' });
    const terminalTab = document.querySelector('.dv-tab[data-panel-type="terminal"]')!;
    expect(terminalTab.classList.contains('dv-active-tab')).toBe(true);
    send('vorn:focus-panel', {});
    send('vorn:focus-panel');
    expect(tabLabels()).toHaveLength(6);
  });
});

describe('layout presets', () => {
  it('saves the layout under a typed name, replacing that preset and offering it next time', async () => {
    const other = { name: 'other', data: { kept: true } };
    memoryTransport.answer('get_layouts', () => ({ activePreset: 'default', presets: { other } }));
    await renderApp();

    send('vorn:save-layout');
    expect(useDialogStore.getState().current).toMatchObject({
      type: 'prompt',
      title: 'Save Layout',
      message: 'Enter a name for this layout:',
      defaultValue: 'default',
      okLabel: 'Save',
    });
    answerDialog('wide');
    await waitFor(() => expect(savedLayouts()).toHaveLength(1));
    const saved = savedLayouts()[0] as {
      activePreset: string;
      presets: Record<string, { name: string; data: unknown }>;
    };
    expect(saved.activePreset).toBe('wide');
    expect(Object.keys(saved.presets)).toEqual(['other', 'wide']);
    expect(saved.presets.other).toEqual(other);
    expect(saved.presets.wide.name).toBe('wide');
    expect(saved.presets.wide.data).toMatchObject({ grid: expect.anything(), panels: expect.anything() });
    await waitFor(() => expect(status()).toBe('✓ Saved: wide'));

    send('vorn:save-layout');
    await waitFor(() => expect(useDialogStore.getState().current?.defaultValue).toBe('wide'));
  });

  it.each<[string, string | null]>([
    ['cancelled', null],
    ['confirmed empty', ''],
  ])('writes nothing when the prompt is %s', async (_name, answer) => {
    await renderApp();
    send('vorn:save-layout');
    answerDialog(answer);
    await act(async () => undefined);
    expect(savedLayouts()).toEqual([]);
    expect(status()).toBeNull();
  });

  it('reports a failed save and keeps the active name', async () => {
    await renderApp();
    memoryTransport.answer('save_layouts', () => {
      throw 'No space left on device (os error 28)';
    });
    send('vorn:save-layout');
    answerDialog('mine');
    await waitFor(() => expect(status()).toBe('Could not save — try again'));
    send('vorn:save-layout');
    expect(useDialogStore.getState().current?.defaultValue).toBe('default');
  });

  it('resets to the default layout and forgets every preset', async () => {
    memoryTransport.answer('get_layouts', () => ({ activePreset: 'gone', presets: {} }));
    await renderApp();
    fireEvent.click(screen.getByTitle('Close gstack'));
    await waitFor(() => expect(tabLabels()).toHaveLength(5));
    send('vorn:reset-layout');
    await waitFor(() => expect(savedLayouts()).toEqual([{ presets: {}, activePreset: 'default' }]));
    await waitFor(() => expect(tabLabels()).toHaveLength(6));
    send('vorn:save-layout');
    expect(useDialogStore.getState().current?.defaultValue).toBe('default');
  });

  it('says so when the reset cannot be saved', async () => {
    memoryTransport.answer('save_layouts', () => {
      throw 'Read-only file system (os error 30)';
    });
    await renderApp();
    send('vorn:reset-layout');
    await waitFor(() => expect(status()).toBe('Layout reset but could not save — may recur on restart'));
  });

  it('restores a saved preset at start and drops an old settings panel from it', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const first = render(<App />);
      await dockReady(vi.waitFor);
      act(() => FakeResizeObserver.resize(screen.getByTestId('dock'), 1200, 800));
      send('vorn:focus-panel', { type: 'gstack' });
      send('vorn:save-layout');
      answerDialog('mine');
      await vi.waitFor(() => expect(savedLayouts()).toHaveLength(1), { timeout: 15000 });
      const saved = savedLayouts()[0] as { presets: { mine: { data: { panels: Record<string, unknown> } } } };
      first.unmount();

      // An older layout may hold a settings panel; it closes itself right after the restore.
      const data = saved.presets.mine.data;
      data.panels.settings = { id: 'settings', contentComponent: 'settings', title: 'Settings' };
      const grid = (data as unknown as { grid: { root: { data: Array<{ data: { views: string[] } }> } } }).grid;
      grid.root.data[0].data.views.push('settings');
      memoryTransport.answer('get_layouts', () => saved);
      render(<App />);
      // Only promises are settled here; the panel's zero-delay timer has not run yet.
      for (let turn = 0; turn < 5; turn++) await act(async () => undefined);
      expect(tabLabels().map(([kind]) => kind)).toContain('other');
      act(() => vi.advanceTimersByTime(0));
      expect(tabLabels().map(([kind]) => kind)).not.toContain('other');
      expect(tabLabels()).toHaveLength(6);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('update checks', () => {
  const checks = () => memoryTransport.callsOf('check_for_update').length;

  it('checks at start unless the preferences turn it off; the Help menu checks either way', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    memoryTransport.answer('check_for_update', () => null);
    memoryTransport.answer('get_preferences', () => ({ autoCheckUpdates: false }));
    const view = await renderApp();
    expect(memoryTransport.callsOf('get_preferences').length).toBeGreaterThan(0);
    expect(checks()).toBe(0);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Help' }));
    fireEvent.click(await screen.findByRole('menuitem', { name: 'Check for Updates' }));
    await waitFor(() => expect(checks()).toBe(1));
    view.unmount();

    // Preferences that cannot be read count as on.
    memoryTransport.answer('get_preferences', () => {
      throw 'Corrupt preferences';
    });
    await renderApp();
    await waitFor(() => expect(checks()).toBe(2));
    vi.restoreAllMocks();
  });
});
