import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import {
  applyTheme,
  DEFAULT_THEME_ID,
  getTerminalTheme,
  initTheme,
  resolveThemeId,
  THEME_STORAGE_KEY,
  THEMES,
} from './theme';
import { windowEvents } from './windowEvents';

// The real theme stylesheet, so the colours checked here are the ones the page ships.
const themesCss = readFileSync(resolve(__dirname, '../styles/themes.css'), 'utf8');

function themeClasses(): string[] {
  return Array.from(document.documentElement.classList).filter((name) => name.startsWith('theme-'));
}

function countThemeEvents(): { count: () => number; stop: () => void } {
  let seen = 0;
  const listener = () => {
    seen += 1;
  };
  window.addEventListener(windowEvents.themeChanged.name, listener);
  return { count: () => seen, stop: () => window.removeEventListener(windowEvents.themeChanged.name, listener) };
}

function rootVariable(name: string): string {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
}

beforeAll(() => {
  const style = document.createElement('style');
  style.textContent = themesCss;
  document.head.appendChild(style);
});

afterEach(() => {
  document.documentElement.className = '';
  document.documentElement.removeAttribute('style');
});

describe('resolveThemeId', () => {
  it.each([
    ['nord', 'nord'],
    ['vorn-light', 'vorn-light'],
    ['dark', DEFAULT_THEME_ID],
    ['', DEFAULT_THEME_ID],
    [undefined, DEFAULT_THEME_ID],
    [null, DEFAULT_THEME_ID],
    [42, DEFAULT_THEME_ID],
    [{ id: 'nord' }, DEFAULT_THEME_ID],
  ])('%j resolves to %s', (value, expected) => {
    expect(resolveThemeId(value)).toBe(expected);
  });
});

describe('applyTheme', () => {
  it('swaps the class and colour scheme, stores the id and announces every call', () => {
    const events = countThemeEvents();
    applyTheme('nord');
    expect(themeClasses()).toEqual(['theme-nord']);
    expect(document.documentElement.style.colorScheme).toBe('dark');

    applyTheme('vorn-light');
    applyTheme('vorn-light');
    expect(themeClasses()).toEqual(['theme-vorn-light']);
    expect(document.documentElement.style.colorScheme).toBe('light');

    applyTheme('vorn');
    expect(themeClasses()).toEqual([]);
    expect(document.documentElement.style.colorScheme).toBe('dark');
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe('vorn');
    expect(events.count()).toBe(4);
    events.stop();
  });

  it('leaves unrelated classes alone and removes stray theme classes', () => {
    document.documentElement.classList.add('keep-me', 'theme-old');
    applyTheme('gruvbox-dark');
    expect(Array.from(document.documentElement.classList).sort()).toEqual(['keep-me', 'theme-gruvbox-dark']);
  });

  it('still applies and announces when storage refuses the write', () => {
    const events = countThemeEvents();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    applyTheme('nord');
    expect(themeClasses()).toEqual(['theme-nord']);
    expect(events.count()).toBe(1);
    events.stop();
  });

  it('keeps the default agent colours under a dark theme and takes the light ones', () => {
    applyTheme('catppuccin-mocha');
    expect(rootVariable('--agent-claude')).toBe('#da7756');
    expect(rootVariable('--agent-codex')).toBe('#10a37f');
    applyTheme('vorn-light');
    expect(rootVariable('--agent-claude')).toBe('#b8553a');
    expect(rootVariable('--agent-codex')).toBe('#0b7a5c');
  });

  it('every swatch equals its theme variables', () => {
    for (const theme of THEMES) {
      applyTheme(theme.id);
      expect(rootVariable('--bg-0').toUpperCase(), theme.id).toBe(theme.colors.bg0);
      expect(rootVariable('--accent').toUpperCase(), theme.id).toBe(theme.colors.accent);
      expect(rootVariable('--text-0').toUpperCase(), theme.id).toBe(theme.colors.text0);
    }
  });
});

describe('initTheme', () => {
  it.each([
    [null, 'vorn'],
    ['nord', 'nord'],
    ['dark', 'vorn'],
  ])('stored %j applies %s, writes it back and announces once', (stored, expected) => {
    if (stored !== null) localStorage.setItem(THEME_STORAGE_KEY, stored);
    const events = countThemeEvents();
    initTheme();
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe(expected);
    expect(themeClasses()).toEqual(expected === 'vorn' ? [] : [`theme-${expected}`]);
    expect(events.count()).toBe(1);
    events.stop();
  });

  it('applies nothing when storage cannot be read', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    const events = countThemeEvents();
    initTheme();
    expect(events.count()).toBe(0);
    expect(document.documentElement.style.colorScheme).toBe('');
    events.stop();
  });
});

describe('getTerminalTheme', () => {
  it('follows the theme where it sets a variable and falls back where it does not', () => {
    applyTheme('nord');
    const nord = getTerminalTheme();
    expect(nord).toMatchObject({
      background: '#2e3440',
      black: '#2e3440',
      red: '#f0a9b1',
      brightRed: '#f0a9b1',
      green: '#abc496',
      yellow: '#D4A45A',
      blue: '#6B9FD6',
      brightBlack: '#5E5F6A',
      selectionBackground: '#8fc4d333',
    });

    applyTheme('vorn-light');
    const light = getTerminalTheme();
    expect(light).toMatchObject({ yellow: '#866100', brightBlack: '#7c7c85', background: '#f5f4f2' });
  });

  it('gives every fallback when no theme variable is defined at all', () => {
    const sheet = document.head.querySelector('style');
    sheet?.remove();
    try {
      expect(getTerminalTheme()).toMatchObject({ background: '#1A1B23', cursor: '#D4A45A' });
    } finally {
      if (sheet) document.head.appendChild(sheet);
    }
  });
});
