import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { memoryTransport } from '../bridge/transport';
import { windowEvents } from '../lib/windowEvents';
import { THEME_STORAGE_KEY } from '../lib/theme';
import { getDefaultAgentType, setDefaultAgentType } from '../stores/agentActions';
import { useAgentStore } from '../stores/agentStore';
import { useToastStore } from '../stores/toastStore';
import { resetPageState } from '../test/pageFixtures';
import { AboutDialog } from './AboutDialog';
import { LOAD_NOTICE, SAVE_FAILED, SettingsModal } from './SettingsModal';
import { DEFAULT_PREFERENCES, fontSizeFrom, fontSizeInRange } from './settingsModel';
import { currentFontSize } from '../lib/fontSize';
import { WELCOMED_STORAGE_KEY, WelcomeCard } from './WelcomeCard';

const CORE_FALLBACK = {
  agentDefaults: { agentType: 'ClaudeCode', model: 'claude', workspace: '' },
  autoCheckUpdates: true,
  crashFeedEnabled: true,
  defaultPreset: 'default',
  fontSize: 13,
  lastRunCommands: {},
  recentWorkspaces: [],
  shortcuts: { commandPalette: 'mod+k', focusChat: 'mod+1', focusDiff: 'mod+2' },
  theme: 'dark',
};

let stored: unknown;
const saves = () => memoryTransport.callsOf('save_preferences').map((call) => call.args.preferences);

beforeEach(() => {
  resetPageState();
  localStorage.clear();
  document.documentElement.className = '';
  useToastStore.setState({ toasts: [] });
  stored = structuredClone(CORE_FALLBACK);
  memoryTransport.answer('get_preferences', () => structuredClone(stored));
  memoryTransport.answer('save_preferences', (args) => {
    stored = args.preferences;
    return null;
  });
});

afterEach(() => {
  cleanup();
  setDefaultAgentType('ClaudeCode');
});

function send(name: string) {
  act(() => {
    window.dispatchEvent(new CustomEvent(name));
  });
}

async function openSettings() {
  render(<SettingsModal />);
  send(windowEvents.showSettings.name);
  await screen.findByText('Font Size');
  // The view opens before the stored preferences arrive; their arrival puts the stored value in the
  // font size box, which would replace whatever a test typed into it before.
  await waitFor(() => expect((screen.getByLabelText(/Font Size/) as HTMLInputElement).value).not.toBe(''));
}

const sectionTitles = () => Array.from(document.querySelectorAll('section h3')).map((title) => title.textContent);

describe('settings view', () => {
  it('opens over a closed palette, shows the core fallback theme as the default one and applies it', async () => {
    act(() => useAgentStore.getState().setCommandPaletteOpen(true));
    await openSettings();
    expect(useAgentStore.getState().commandPaletteOpen).toBe(false);
    expect(document.activeElement).toBe(screen.getByLabelText('Search settings'));
    expect(screen.getByRole('button', { name: /Vorn$/ }).getAttribute('aria-pressed')).toBe('true');
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe('vorn');
    expect(screen.queryByText(LOAD_NOTICE)).toBeNull();
    // Only settings that change something are offered: no read-only shortcut labels, no default
    // workspace or preset that nothing reads.
    expect(screen.queryByText('Ctrl + K')).toBeNull();
    expect(screen.queryByLabelText(/Default Workspace/)).toBeNull();
    expect(sectionTitles()).toEqual(['Appearance', 'Agent Defaults', 'Updates']);
    expect(document.getElementById('settings-keyboard-shortcuts')).toBeNull();
  });

  it('search keeps the categories with a matching label or description', async () => {
    await openSettings();
    fireEvent.change(screen.getByLabelText('Search settings'), { target: { value: 'UPDATE' } });
    expect(sectionTitles()).toEqual(['Updates']);
    expect(screen.getByText('Check for updates automatically')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Search settings'), { target: { value: 'nothing like this' } });
    expect(sectionTitles()).toEqual([]);
    expect(screen.getByText('No matching settings')).toBeTruthy();
  });

  it('each change re-reads the stored preferences and saves only its own key', async () => {
    await openSettings();
    // Written elsewhere while the view is open: kept.
    stored = { ...(stored as object), recentWorkspaces: ['/new'], extra: 1 };
    const fontSize = screen.getByLabelText(/Font Size/);
    fireEvent.change(fontSize, { target: { value: '30' } });
    fireEvent.blur(fontSize);
    await waitFor(() => expect(saves()).toHaveLength(1));
    fireEvent.change(fontSize, { target: { value: '' } });
    fireEvent.keyDown(fontSize, { key: 'Enter' });
    fireEvent.click(screen.getByRole('button', { name: /Nord$/ }));
    await waitFor(() => expect(saves()).toHaveLength(3));
    expect(saves()[0]).toEqual({ ...CORE_FALLBACK, recentWorkspaces: ['/new'], extra: 1, fontSize: 24 });
    expect(stored).toEqual({
      ...CORE_FALLBACK,
      recentWorkspaces: ['/new'],
      extra: 1,
      fontSize: 8,
      theme: 'nord',
    });
    expect(document.documentElement.classList.contains('theme-nord')).toBe(true);
    // The modified marks follow the view's copy.
    expect(screen.getAllByLabelText('Modified').length).toBeGreaterThan(0);
  });

  it('the font size box takes typing digit by digit, checks on commit and applies the size at once', async () => {
    await openSettings();
    const fontSize = screen.getByLabelText(/Font Size/) as HTMLInputElement;
    // The stored preferences arrive after the view opens; typing starts once they are shown.
    await waitFor(() => expect(fontSize.value).toBe('13'));
    // "1" alone is below the range: it stays in the box, unsaved, until more is typed.
    fireEvent.change(fontSize, { target: { value: '1' } });
    expect(fontSize.value).toBe('1');
    fireEvent.change(fontSize, { target: { value: '18' } });
    expect(fontSize.value).toBe('18');
    await waitFor(() => expect((stored as { fontSize: number }).fontSize).toBe(18));
    expect(saves().map((saved) => (saved as { fontSize: number }).fontSize)).toEqual([18]);
    expect(currentFontSize()).toBe(18);
    expect(document.documentElement.style.getPropertyValue('--font-scale')).toBe(String(18 / 13));
    // Out of range: checked when committed, then shown as stored.
    fireEvent.change(fontSize, { target: { value: '3' } });
    fireEvent.keyDown(fontSize, { key: 'Enter' });
    expect(fontSize.value).toBe('8');
    await waitFor(() => expect((stored as { fontSize: number }).fontSize).toBe(8));
    fireEvent.click(screen.getByText('Reset all to defaults'));
    expect(currentFontSize()).toBe(13);
  });

  it('the default agent type takes effect at once and is saved', async () => {
    await openSettings();
    fireEvent.click(screen.getByRole('button', { name: 'Claude Code' }));
    fireEvent.click(screen.getByRole('option', { name: /Codex/ }));
    expect(getDefaultAgentType()).toBe('Codex');
    await waitFor(() => expect((stored as typeof CORE_FALLBACK).agentDefaults.agentType).toBe('Codex'));
  });

  it('unloadable preferences show the notice, and a change never replaces the file with defaults', async () => {
    memoryTransport.answer('get_preferences', () => Promise.reject('Permission denied (os error 13)'));
    await openSettings();
    expect(screen.getByText(LOAD_NOTICE)).toBeTruthy();
    fireEvent.change(screen.getByLabelText(/Font Size/), { target: { value: '14' } });
    fireEvent.blur(screen.getByLabelText(/Font Size/));
    await waitFor(() => expect(useToastStore.getState().toasts.map((toast) => toast.message)).toEqual([SAVE_FAILED]));
    expect(saves()).toEqual([]);
  });

  it('"Reset all to defaults" writes the defaults whole and applies the default theme', async () => {
    stored = { ...CORE_FALLBACK, theme: 'nord', recentWorkspaces: ['/a'] };
    await openSettings();
    expect(document.documentElement.classList.contains('theme-nord')).toBe(true);
    fireEvent.click(screen.getByText('Reset all to defaults'));
    await waitFor(() => expect(saves()).toEqual([DEFAULT_PREFERENCES]));
    expect(document.documentElement.classList.contains('theme-nord')).toBe(false);
  });

  it('closes on Escape and on a second event', async () => {
    await openSettings();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    send(windowEvents.showSettings.name);
    await screen.findByText('Font Size');
    send(windowEvents.showSettings.name);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('reads font sizes as documented', () => {
    expect([fontSizeFrom('30'), fontSizeFrom(''), fontSizeFrom('abc'), fontSizeFrom('7'), fontSizeFrom('15')]).toEqual([
      24, 8, 8, 8, 15,
    ]);
    expect(['1', '18', '8', '24', '25', '', '1.5', '-9'].map(fontSizeInRange)).toEqual([
      null,
      18,
      8,
      24,
      null,
      null,
      null,
      null,
    ]);
  });
});

describe('about view', () => {
  it('shows the running version and closes on Escape or the backdrop', async () => {
    memoryTransport.answer('plugin:app|version', () => '0.1.5');
    render(<AboutDialog />);
    send(windowEvents.showAbout.name);
    expect(await screen.findByText('v0.1.5')).toBeTruthy();
    expect(screen.getByText('About Vorn')).toBeTruthy();
    fireEvent.click(screen.getByText('Vorn'));
    expect(screen.queryByRole('dialog')).not.toBeNull();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('is named by its title and keeps Tab on its close button, its only control', async () => {
    memoryTransport.answer('plugin:app|version', () => '0.1.5');
    render(<AboutDialog />);
    send(windowEvents.showAbout.name);
    const dialog = await screen.findByRole('dialog', { name: 'About Vorn' });
    const close = screen.getByRole('button', { name: 'Close' });
    for (const shiftKey of [false, false, true]) {
      fireEvent.keyDown(window, { key: 'Tab', shiftKey });
      expect(document.activeElement).toBe(close);
    }
    expect(dialog.contains(close)).toBe(true);
  });
});

describe('welcome card', () => {
  it('greets once; only its button closes it, and that is remembered', () => {
    const view = render(<WelcomeCard />);
    expect(screen.getByText('Welcome to Vorn')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.click(screen.getByRole('dialog').parentElement!);
    expect(screen.queryByText('Welcome to Vorn')).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /Get Started/ }));
    expect(screen.queryByText('Welcome to Vorn')).toBeNull();
    expect(localStorage.getItem(WELCOMED_STORAGE_KEY)).toBe('true');
    view.unmount();
    render(<WelcomeCard />);
    expect(screen.queryByText('Welcome to Vorn')).toBeNull();
  });

  it('holds the keyboard while it shows and hands it to a panel of the dock when it closes', async () => {
    render(
      <>
        <div className="dv-content-container">
          <button type="button">New agent</button>
        </div>
        <WelcomeCard />
      </>,
    );
    const start = screen.getByRole('button', { name: /Get Started/ });
    expect(document.activeElement).toBe(start);
    fireEvent.keyDown(start, { key: 'Tab' });
    expect(screen.getByRole('dialog').contains(document.activeElement)).toBe(true);
    fireEvent.click(start);
    await act(() => Promise.resolve());
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'New agent' }));
  });
});
