import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryTransport } from '../bridge/transport';
import { useAgentStore } from '../stores/agentStore';
import { provideFrameServices, resetFrameTestState, storeAgent, testActions } from '../test/frameTestSupport';
import { KeyboardShortcutsDialog } from './KeyboardShortcutsDialog';
import { MenuBar } from './MenuBar';
import { ReconnectBanner } from './ReconnectBanner';
import { StatusAnnouncer } from './StatusAnnouncer';
import { installAndRestart, NO_UPDATES, StatusBar, type StatusBarUpdates, type UpdateSource } from './StatusBar';
import type { UpdateView } from './statusText';
import { WindowControls } from './WindowControls';
import { runRestartFlow } from '../session/closeFlow';

beforeEach(resetFrameTestState);
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  resetFrameTestState();
});

function fixedUpdate(view: UpdateView): UpdateSource {
  return { subscribe: () => () => undefined, getState: () => view };
}

async function settle(): Promise<void> {
  await act(async () => {
    for (let round = 0; round < 5; round += 1) await Promise.resolve();
  });
}

describe('StatusBar', () => {
  it('shows a status message for 2,000 ms from its own arrival', () => {
    vi.useFakeTimers();
    render(<StatusBar />);
    const setMessage = (text: string | null) => act(() => useAgentStore.getState().setStatusMessage(text));
    setMessage('first');
    act(() => vi.advanceTimersByTime(1500));
    setMessage('second');
    expect(screen.getByText('second')).toBeTruthy();
    act(() => vi.advanceTimersByTime(1999));
    // Setting the same text again does not restart its time.
    setMessage('second');
    act(() => vi.advanceTimersByTime(1));
    expect(useAgentStore.getState().statusMessage).toBeNull();
    expect(screen.queryByText('second')).toBeNull();
  });

  it('announces its messages through a polite live region that is there before the first one', () => {
    render(<StatusBar />);
    const region = screen.getByRole('status');
    expect(region.getAttribute('aria-live')).toBe('polite');
    act(() => useAgentStore.getState().setStatusMessage('Agent killed'));
    expect(screen.getByRole('status')).toBe(region);
    expect(region.textContent).toBe('Agent killed');
  });

  it('an update text hides the message, whose time still runs', () => {
    vi.useFakeTimers();
    render(
      <StatusBar
        updates={{ ...NO_UPDATES, source: fixedUpdate({ status: 'downloading', progress: 37, readySince: null }) }}
      />,
    );
    act(() => useAgentStore.getState().setStatusMessage('Agent killed'));
    expect(screen.getByText('Downloading update... 37%')).toBeTruthy();
    expect(screen.queryByText('Agent killed')).toBeNull();
    act(() => vi.advanceTimersByTime(2000));
    expect(useAgentStore.getState().statusMessage).toBeNull();
  });

  it('the summary selects the first working agent when clicked, and nothing when none works', () => {
    render(<StatusBar />);
    const summary = screen.getByText('0 agents · 0 working');
    fireEvent.click(summary);
    expect(useAgentStore.getState().selectedAgentId).toBeNull();

    act(() =>
      useAgentStore.setState({
        agents: [storeAgent('a'), storeAgent('b')],
        agentTaskStartedAt: { b: Date.now() },
      }),
    );
    fireEvent.click(screen.getByText('2 agents · 1 working'));
    expect(useAgentStore.getState().selectedAgentId).toBe('b');
  });

  it('Restart to update installs, then restarts; a failure puts the update into error', async () => {
    const calls: string[] = [];
    const setUpdateError = vi.fn();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    memoryTransport.answer('restart_app', () => calls.push('restart'));
    // Without running agents the restart saves the session without asking.
    memoryTransport.answer('persist_session', () => calls.push('save'));
    const updates: StatusBarUpdates = {
      source: fixedUpdate({ status: 'ready', progress: 100, readySince: Date.now() - 90_000_000 }),
      getPendingUpdate: () => ({ install: async () => calls.push('install') }),
      installStarted: () => calls.push('installing'),
      setUpdateError,
      restart: runRestartFlow,
    };
    render(<StatusBar updates={updates} />);
    fireEvent.click(screen.getByRole('button', { name: 'Restart to update' }));
    await settle();
    expect(calls).toEqual(['save', 'installing', 'install', 'restart']);

    updates.getPendingUpdate = () => ({
      install: async () => {
        throw new Error('disk full');
      },
    });
    await installAndRestart(updates);
    expect(errors).toHaveBeenCalledWith('Install failed:', expect.any(Error));
    expect(setUpdateError).toHaveBeenCalledWith('disk full');

    await installAndRestart({ ...updates, getPendingUpdate: () => null, installStarted: vi.fn() });
    expect(useAgentStore.getState().statusMessage).toBeNull();
  });
});

describe('ReconnectBanner and StatusAnnouncer', () => {
  it('the banner shows exactly while restoring', () => {
    render(<ReconnectBanner />);
    expect(screen.queryByText('Reconnecting to agents...')).toBeNull();
    act(() => useAgentStore.getState().setIsRestoring(true));
    expect(screen.getByText('Reconnecting to agents...')).toBeTruthy();
  });

  it('announces an agent that finishes, not one that arrives', () => {
    render(<StatusAnnouncer />);
    const region = screen.getByRole('status');
    act(() => useAgentStore.getState().addAgent({ ...storeAgent('a', { name: 'Builder' }) }));
    expect(region.textContent).toBe('');
    act(() =>
      useAgentStore.getState().updateAgent({ ...storeAgent('a', { name: 'Builder', state: { type: 'Idle' } }) }),
    );
    expect(region.textContent).toBe('Builder is now finished');
  });
});

describe('KeyboardShortcutsDialog', () => {
  it('opens on its event and takes Escape before anything underneath', () => {
    render(<KeyboardShortcutsDialog actions={testActions} />);
    expect(screen.queryByRole('dialog')).toBeNull();
    act(() => {
      window.dispatchEvent(new CustomEvent('vorn:show-shortcuts'));
    });
    expect(screen.getByRole('dialog', { name: 'Keyboard Shortcuts' })).toBeTruthy();
    expect(screen.getByText('Ctrl+Shift+]')).toBeTruthy();

    const underneath = vi.fn();
    document.addEventListener('keydown', underneath);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    document.removeEventListener('keydown', underneath);
    expect(underneath).not.toHaveBeenCalled();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('closes on the backdrop and the close button, not on a click inside', () => {
    render(<KeyboardShortcutsDialog actions={testActions} />);
    const open = () => act(() => void window.dispatchEvent(new CustomEvent('vorn:show-shortcuts')));
    open();
    fireEvent.click(screen.getByRole('dialog'));
    expect(screen.getByRole('dialog')).toBeTruthy();
    fireEvent.click(screen.getByRole('dialog').parentElement!);
    expect(screen.queryByRole('dialog')).toBeNull();
    open();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('MenuBar', () => {
  function openMenuLabel(): string | null {
    const open = screen.getAllByRole('menuitem').find((item) => item.getAttribute('aria-expanded') === 'true');
    return open?.textContent ?? null;
  }

  it('a click opens and closes; hovering switches only while a menu is open', () => {
    render(<MenuBar actions={testActions} />);
    fireEvent.mouseEnter(screen.getByText('View'));
    expect(openMenuLabel()).toBeNull();
    fireEvent.click(screen.getByText('View'));
    expect(openMenuLabel()).toBe('View');
    expect(screen.getByText('Command Palette')).toBeTruthy();
    fireEvent.mouseEnter(screen.getByText('Agents'));
    expect(openMenuLabel()).toBe('Agents');
    fireEvent.mouseDown(screen.getByText('Agents'));
    fireEvent.click(screen.getByText('Agents'));
    expect(openMenuLabel()).toBeNull();
  });

  it('ArrowLeft and ArrowRight wrap around; Escape closes', () => {
    render(<MenuBar actions={testActions} />);
    fireEvent.click(screen.getByText('File'));
    fireEvent.keyDown(screen.getByRole('menu'), { key: 'ArrowLeft' });
    expect(openMenuLabel()).toBe('Help');
    expect(document.activeElement).toBe(screen.getByRole('menu'));
    fireEvent.keyDown(screen.getByRole('menu'), { key: 'ArrowRight' });
    expect(openMenuLabel()).toBe('File');
    fireEvent.keyDown(screen.getByRole('menu'), { key: 'Escape' });
    expect(openMenuLabel()).toBeNull();
  });

  it('releasing Alt alone toggles File; with Shift held, or after a chord, it does nothing', () => {
    render(<MenuBar actions={testActions} />);
    const release = (init: KeyboardEventInit = {}) => {
      fireEvent.keyDown(window, { key: 'Alt', ...init });
      fireEvent.keyUp(window, { key: 'Alt', ...init });
    };
    release();
    expect(openMenuLabel()).toBe('File');
    release();
    expect(openMenuLabel()).toBeNull();
    release({ shiftKey: true });
    expect(openMenuLabel()).toBeNull();
    fireEvent.keyDown(window, { key: 'Alt' });
    fireEvent.keyDown(window, { key: 'b', altKey: true });
    fireEvent.keyUp(window, { key: 'Alt' });
    expect(openMenuLabel()).toBeNull();
  });

  it("in a terminal Alt is the program's; F10 opens File and gives it the keyboard from anywhere", () => {
    render(<MenuBar actions={testActions} />);
    const terminal = document.createElement('div');
    terminal.className = 'xterm';
    const input = document.createElement('textarea');
    terminal.appendChild(input);
    document.body.appendChild(terminal);
    try {
      input.focus();
      fireEvent.keyDown(input, { key: 'Alt' });
      fireEvent.keyUp(input, { key: 'Alt' });
      expect(openMenuLabel()).toBeNull();
      expect(document.activeElement).toBe(input);

      const f10 = fireEvent.keyDown(input, { key: 'F10' });
      expect(f10).toBe(false);
      expect(openMenuLabel()).toBe('File');
      // The open list takes the keyboard, as when File is opened from its button.
      expect(screen.getByRole('menu').contains(document.activeElement)).toBe(true);
      fireEvent.keyDown(window, { key: 'F10' });
      expect(openMenuLabel()).toBeNull();
      // Shift+F10 is the context-menu key, not the menu bar's.
      fireEvent.keyDown(input, { key: 'F10', shiftKey: true });
      expect(openMenuLabel()).toBeNull();
    } finally {
      terminal.remove();
    }
  });

  it('a menu opened from the keyboard highlights its first item; closed, it gives the keyboard back', async () => {
    render(
      <div className="dv-content-container">
        <button type="button">In a panel</button>
        <MenuBar actions={testActions} />
      </div>,
    );
    const inPanel = screen.getByRole('button', { name: 'In a panel' });
    // Closed by Escape in the list, or by F10 again.
    for (const close of ['Escape', 'F10'] as const) {
      inPanel.focus();
      fireEvent.keyDown(inPanel, { key: 'F10' });
      const menu = screen.getByRole('menu');
      expect(menu.querySelector('[data-highlighted]')?.textContent).toBe(
        menu.querySelector('[role^="menuitem"]')?.textContent,
      );
      if (close === 'Escape') fireEvent.keyDown(menu, { key: 'Escape' });
      else fireEvent.keyDown(window, { key: 'F10' });
      await settle();
      expect(openMenuLabel()).toBeNull();
      expect(document.activeElement).not.toBe(document.body);
    }
    // Opened with the pointer, nothing is highlighted until the keys move.
    fireEvent.click(screen.getByRole('menuitem', { name: 'File' }));
    expect(screen.getByRole('menu').querySelector('[data-highlighted]')).toBeNull();
  });

  it('opening File reads the recent workspaces for Open Recent', async () => {
    memoryTransport.answer('get_preferences', () => ({ recentWorkspaces: ['C:\\work\\repos\\app'] }));
    render(<MenuBar actions={testActions} />);
    fireEvent.click(screen.getByText('File'));
    await settle();
    fireEvent.click(screen.getByText('Open Recent'));
    expect(screen.getByTitle('C:\\work\\repos\\app').textContent).toBe('…/repos/app');
  });

  it('an item runs its action and closes the menu', () => {
    const shown = vi.fn();
    window.addEventListener('vorn:show-about', shown);
    provideFrameServices({ aboutView: true });
    render(<MenuBar actions={testActions} />);
    fireEvent.click(screen.getByText('Help'));
    fireEvent.click(screen.getByText('About Vorn'));
    window.removeEventListener('vorn:show-about', shown);
    expect(shown).toHaveBeenCalledTimes(1);
    expect(openMenuLabel()).toBeNull();
  });
});

describe('WindowControls', () => {
  it('drives the window and follows its maximized state', async () => {
    let maximized = false;
    memoryTransport.answer('plugin:window|is_maximized', () => maximized);
    for (const command of ['minimize', 'toggle_maximize', 'close']) {
      memoryTransport.answer(`plugin:window|${command}`, () => null);
    }
    render(<WindowControls />);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Minimize' }));
    fireEvent.click(screen.getByRole('button', { name: 'Maximize' }));
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(memoryTransport.calls.map((call) => call.command)).toEqual([
      'plugin:window|is_maximized',
      'plugin:window|minimize',
      'plugin:window|toggle_maximize',
      'plugin:window|close',
    ]);

    maximized = true;
    act(() => memoryTransport.emit('window-resized', { width: 800, height: 600, maximized: true }));
    await settle();
    expect(screen.getByRole('button', { name: 'Restore' })).toBeTruthy();
  });

  it('a failing query leaves the button as it was', async () => {
    render(<WindowControls />);
    await settle();
    expect(screen.getByRole('button', { name: 'Maximize' })).toBeTruthy();
  });
});

describe('StatusBar update source', () => {
  it('follows the update store as it changes', () => {
    let view: UpdateView = { status: 'idle', progress: 0, readySince: null };
    const listeners = new Set<() => void>();
    const source: UpdateSource = {
      subscribe: (listener) => {
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
      getState: () => view,
    };
    render(<StatusBar updates={{ ...NO_UPDATES, source }} />);
    expect(screen.queryByText('Checking for updates...')).toBeNull();
    act(() => {
      view = { status: 'checking', progress: 0, readySince: null };
      for (const listener of listeners) listener();
    });
    expect(screen.getByText('Checking for updates...')).toBeTruthy();
  });
});
