import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAgentStore } from '../stores/agentStore';
import { provideFrameServices, resetFrameTestState, storeAgent, testActions } from '../test/frameTestSupport';
import { buildShortcutGroups, handleGlobalKeyDown, matchesShortcut, parseShortcut } from './shortcuts';

beforeEach(resetFrameTestState);
afterEach(resetFrameTestState);

interface KeyInit {
  key: string;
  code?: string;
  ctrl?: boolean;
  meta?: boolean;
  shift?: boolean;
  alt?: boolean;
}

function keyEvent({ key, code = '', ctrl = false, meta = false, shift = false, alt = false }: KeyInit) {
  return {
    key,
    code,
    ctrlKey: ctrl,
    metaKey: meta,
    shiftKey: shift,
    altKey: alt,
    preventDefault: vi.fn(),
    stopPropagation: vi.fn(),
  };
}

describe('parseShortcut', () => {
  it.each([
    ['Ctrl+Shift+]', { ctrlKey: true, shiftKey: true, altKey: false, key: ']' }],
    ['Ctrl+,', { ctrlKey: true, shiftKey: false, altKey: false, key: ',' }],
    ['Alt + K', { ctrlKey: false, shiftKey: false, altKey: true, key: 'k' }],
  ])('%s', (text, expected) => {
    expect(parseShortcut(text)).toEqual(expected);
  });
});

describe('matchesShortcut', () => {
  it.each<[string, KeyInit, boolean, boolean]>([
    ['Ctrl+N', { key: 'n', ctrl: true }, false, true],
    ['Ctrl+N', { key: 'N', ctrl: true }, false, true],
    ['Ctrl+N', { key: 'n', meta: true }, false, false],
    ['Ctrl+N', { key: 'n', meta: true }, true, true],
    ['Ctrl+N', { key: 'n', ctrl: true }, true, false],
    ['Ctrl+N', { key: 'n', ctrl: true, alt: true }, false, false],
    ['Ctrl+Shift+N', { key: 'N', ctrl: true, shift: true }, false, true],
    ['Ctrl+Shift+N', { key: 'N', ctrl: true, shift: true, alt: true }, false, false],
    ['Ctrl+Shift+N', { key: 'n', ctrl: true }, false, false],
    // Shift turns the bracket into a brace, and a digit into a sign: the physical key matches.
    ['Ctrl+Shift+]', { key: '}', code: 'BracketRight', ctrl: true, shift: true }, false, true],
    ['Ctrl+Shift+]', { key: '}', code: 'BracketLeft', ctrl: true, shift: true }, false, false],
    ['Ctrl+Shift+1', { key: '!', code: 'Digit1', ctrl: true, shift: true }, false, true],
    ['Ctrl+Shift+1', { key: '!', code: 'Digit2', ctrl: true, shift: true }, false, false],
    ['Ctrl+Shift+5', { key: '%', code: 'Digit5', meta: true, shift: true }, true, true],
    ['Ctrl+,', { key: ',', ctrl: true }, false, true],
    // Letters match by their text only.
    ['Ctrl+K', { key: 'л', code: 'KeyK', ctrl: true }, false, false],
  ])('%s against %j (macOS %s): %s', (text, init, mac, expected) => {
    expect(matchesShortcut(keyEvent(init), parseShortcut(text), mac)).toBe(expected);
  });
});

describe('handleGlobalKeyDown', () => {
  const spawned = vi.fn(async () => {});
  const focused: string[] = [];
  const onFocus = (event: Event) => focused.push((event as CustomEvent).detail.type);

  beforeEach(() => {
    focused.length = 0;
    spawned.mockClear();
    window.addEventListener('vorn:focus-panel', onFocus);
  });
  afterEach(() => window.removeEventListener('vorn:focus-panel', onFocus));

  function press(init: KeyInit, mac = false) {
    const event = keyEvent(init);
    handleGlobalKeyDown(testActions, event, mac);
    return event.preventDefault.mock.calls.length > 0;
  }

  function withAgents(count: number) {
    const agents = Array.from({ length: count }, (_, index) =>
      storeAgent(`a${index + 1}`, { workspace_path: index === 0 ? 'C:\\Repo\\' : null }),
    );
    useAgentStore.setState({ agents });
    provideFrameServices({ getOrderedAgents: () => useAgentStore.getState().agents });
  }

  it.each<[string, KeyInit, string | null]>([
    ['Ctrl+1', { key: '1', ctrl: true }, 'a1'],
    ['Cmd+2', { key: '2', meta: true }, 'a2'],
    ['Ctrl+0 picks the tenth', { key: '0', ctrl: true }, 'a10'],
    ['Ctrl+Shift+1 is no selection', { key: '!', code: 'Digit1', ctrl: true, shift: true }, null],
    ['Alt+Ctrl+1 is no selection', { key: '1', ctrl: true, alt: true }, null],
  ])('%s selects %s', (_, init, expected) => {
    withAgents(10);
    press(init);
    expect(useAgentStore.getState().selectedAgentId).toBe(expected);
  });

  it('a digit beyond the agent count is left alone', () => {
    withAgents(2);
    expect(press({ key: '3', ctrl: true })).toBe(false);
    expect(useAgentStore.getState().selectedAgentId).toBeNull();
  });

  it('selecting an agent of a collapsed group expands it; a free agent touches no group', () => {
    withAgents(2);
    useAgentStore.setState({ collapsedWorkspaces: new Set(['c:/Repo', 'd:/other']) });
    press({ key: '1', ctrl: true });
    expect([...useAgentStore.getState().collapsedWorkspaces]).toEqual(['d:/other']);
    press({ key: '2', ctrl: true });
    expect([...useAgentStore.getState().collapsedWorkspaces]).toEqual(['d:/other']);
    expect(useAgentStore.getState().selectedAgentId).toBe('a2');
  });

  it('the focus shortcuts of the selected agent are bound only while one is selected', () => {
    const shiftDigit = (digit: string, sign: string) => ({ key: sign, code: `Digit${digit}`, ctrl: true, shift: true });
    expect(press(shiftDigit('1', '!'))).toBe(false);
    expect(press(shiftDigit('4', '$'))).toBe(true);
    expect(press(shiftDigit('5', '%'))).toBe(true);
    useAgentStore.setState({ selectedAgentId: 'a1' });
    expect(press(shiftDigit('2', '@'))).toBe(true);
    expect(press({ key: '3', code: 'Digit3', ctrl: true, shift: true })).toBe(true);
    expect(focused).toEqual(['run', 'gstack', 'diff', 'terminal']);
  });

  it('the unread shortcuts pass while nothing is unread', () => {
    useAgentStore.setState({ agents: [storeAgent('a')], agentTaskStartedAt: { a: 1 }, agentLastOutput: { a: 2 } });
    useAgentStore.setState({ acknowledgedAgents: new Set(['a']) });
    expect(press({ key: '}', code: 'BracketRight', ctrl: true, shift: true })).toBe(false);
    useAgentStore.setState({ acknowledgedAgents: new Set() });
    expect(press({ key: '}', code: 'BracketRight', ctrl: true, shift: true })).toBe(true);
    expect([...useAgentStore.getState().acknowledgedAgents]).toEqual(['a']);
  });

  it('Ctrl+N spawns only once the spawn action is provided, and Cmd+N on macOS', () => {
    expect(press({ key: 'n', ctrl: true })).toBe(false);
    provideFrameServices({ quickSpawn: spawned });
    expect(press({ key: 'n', meta: true })).toBe(false);
    expect(press({ key: 'n', ctrl: true })).toBe(true);
    expect(press({ key: 'n', ctrl: true }, true)).toBe(false);
    expect(press({ key: 'n', meta: true }, true)).toBe(true);
    expect(spawned).toHaveBeenCalledTimes(2);
  });

  it('does nothing at all while the command palette is open', () => {
    withAgents(2);
    provideFrameServices({ quickSpawn: spawned });
    useAgentStore.setState({ commandPaletteOpen: true });
    expect(press({ key: '1', ctrl: true })).toBe(false);
    expect(press({ key: 'n', ctrl: true })).toBe(false);
    expect(press({ key: 'k', ctrl: true })).toBe(false);
    expect(spawned).not.toHaveBeenCalled();
    expect(useAgentStore.getState()).toMatchObject({ selectedAgentId: null, commandPaletteOpen: true });
  });

  it('does nothing at all while a modal dialog is open', () => {
    withAgents(2);
    provideFrameServices({ quickSpawn: spawned });
    const dialog = document.createElement('div');
    dialog.setAttribute('aria-modal', 'true');
    document.body.appendChild(dialog);
    try {
      expect(press({ key: '1', ctrl: true })).toBe(false);
      expect(press({ key: 'n', ctrl: true })).toBe(false);
      expect(press({ key: 'k', ctrl: true })).toBe(false);
    } finally {
      dialog.remove();
    }
    expect(spawned).not.toHaveBeenCalled();
    expect(useAgentStore.getState()).toMatchObject({ selectedAgentId: null, commandPaletteOpen: false });
  });

  it('Ctrl+K opens the palette and stops the key', () => {
    const event = keyEvent({ key: 'k', ctrl: true });
    handleGlobalKeyDown(testActions, event, false);
    expect(event.stopPropagation).toHaveBeenCalled();
    expect(useAgentStore.getState().commandPaletteOpen).toBe(true);
  });
});

describe('buildShortcutGroups', () => {
  it('lists every menu shortcut by menu, whatever is enabled, with the platform label', () => {
    const rows = (label: string) =>
      buildShortcutGroups(testActions, label).map((group) => [
        group.title,
        group.shortcuts.map((s) => `${s.label} ${s.keys}`),
      ]);
    expect(rows('Ctrl')).toEqual([
      ['File', ['New Workspace Agent Ctrl+N', 'New Free Agent Ctrl+Shift+N', 'Settings Ctrl+,']],
      [
        'View',
        [
          'Command Palette Ctrl+K',
          'Conversation Ctrl+Shift+1',
          'Source Control Ctrl+Shift+2',
          'Terminal Ctrl+Shift+3',
          'Run Ctrl+Shift+4',
          'gstack Ctrl+Shift+5',
        ],
      ],
      [
        'Agents',
        [
          'Mark All Read Ctrl+Shift+]',
          'Next Unread Ctrl+] (outside terminals)',
          'Previous Unread Ctrl+[ (outside terminals)',
        ],
      ],
    ]);
    expect(rows('Cmd')[0][1]).toEqual(['New Workspace Agent Cmd+N', 'New Free Agent Cmd+Shift+N', 'Settings Cmd+,']);
  });
});
