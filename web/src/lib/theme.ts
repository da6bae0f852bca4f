// The six themes and the functions that apply them. A theme is a class `theme-<id>` on the root
// element (none for the default) that overrides the theme variables of styles/themes.css, so
// applying one recolours the page without a render. Terminals cannot read CSS variables, so
// getTerminalTheme hands them the same colours as a plain record.
import { windowEvents } from './windowEvents';
import { droppingThrow } from './failures';

export interface ThemeSwatch {
  bg0: string;
  accent: string;
  text0: string;
}

export interface ThemeEntry {
  id: string;
  label: string;
  colors: ThemeSwatch;
}

/** The themes in the order the settings view shows them; the swatches repeat each theme's values. */
export const THEMES: readonly ThemeEntry[] = [
  { id: 'vorn', label: 'Vorn', colors: { bg0: '#1A1B23', accent: '#D4A45A', text0: '#D9DBE3' } },
  {
    id: 'catppuccin-mocha',
    label: 'Catppuccin Mocha',
    colors: { bg0: '#1E1E2E', accent: '#CBA6F7', text0: '#CDD6F4' },
  },
  { id: 'nord', label: 'Nord', colors: { bg0: '#2E3440', accent: '#8FC4D3', text0: '#ECEFF4' } },
  {
    id: 'gruvbox-dark',
    label: 'Gruvbox Dark',
    colors: { bg0: '#282828', accent: '#E1B359', text0: '#EBDBB2' },
  },
  {
    id: 'vscode-dark',
    label: 'VS Code Dark+',
    colors: { bg0: '#1E1E1E', accent: '#1299F4', text0: '#D4D4D4' },
  },
  {
    id: 'vorn-light',
    label: 'Vorn Light',
    colors: { bg0: '#F5F4F2', accent: '#805E20', text0: '#2C2C32' },
  },
];

export const THEME_IDS: ReadonlySet<string> = new Set(THEMES.map((theme) => theme.id));
export const DEFAULT_THEME_ID = 'vorn';
export const THEME_STORAGE_KEY = 'vorn-theme';

const THEME_CLASS_PREFIX = 'theme-';
const LIGHT_THEME_ID = 'vorn-light';

/** Any value that is not one of the six ids (a missing value, "dark", a number) gives the default. */
export function resolveThemeId(value: unknown): string {
  return typeof value === 'string' && THEME_IDS.has(value) ? value : DEFAULT_THEME_ID;
}

/** Applies a theme, keeps it for the next start and announces it, also when it did not change. */
export function applyTheme(themeId: unknown): void {
  const id = resolveThemeId(themeId);
  const root = document.documentElement;
  for (const name of Array.from(root.classList)) {
    if (name.startsWith(THEME_CLASS_PREFIX)) root.classList.remove(name);
  }
  if (id !== DEFAULT_THEME_ID) root.classList.add(THEME_CLASS_PREFIX + id);
  root.style.colorScheme = id === LIGHT_THEME_ID ? 'light' : 'dark';
  // Storage that refuses writes only costs the choice at the next start.
  droppingThrow(() => localStorage.setItem(THEME_STORAGE_KEY, id));
  windowEvents.themeChanged.send();
}

/** Applies the stored theme before the first render; an unreadable storage leaves the default look. */
export function initTheme(): void {
  const stored = droppingThrow(() => localStorage.getItem(THEME_STORAGE_KEY), false);
  if (stored !== false) applyTheme(resolveThemeId(stored));
}

/** The terminal colour record under xterm.js's theme option names. */
export interface TerminalTheme {
  background: string;
  foreground: string;
  cursor: string;
  cursorAccent: string;
  selectionBackground: string;
  black: string;
  brightBlack: string;
  white: string;
  brightWhite: string;
  red: string;
  brightRed: string;
  green: string;
  brightGreen: string;
  yellow: string;
  brightYellow: string;
  blue: string;
  brightBlue: string;
  cyan: string;
  brightCyan: string;
  magenta: string;
  brightMagenta: string;
  scrollbarSliderBackground: string;
  scrollbarSliderHoverBackground: string;
  scrollbarSliderActiveBackground: string;
}

// Each terminal colour with the variable it follows and the colour used when a theme leaves the
// variable unset (the dark themes set none of the --ansi-* variables).
const TERMINAL_COLOURS: ReadonlyArray<[keyof TerminalTheme, string, string]> = [
  ['background', '--bg-0', '#1A1B23'],
  ['foreground', '--text-0', '#D9DBE3'],
  ['cursor', '--accent', '#D4A45A'],
  ['cursorAccent', '--bg-0', '#1A1B23'],
  ['selectionBackground', '--accent-dim', '#D4A45A33'],
  ['black', '--bg-0', '#1A1B23'],
  ['brightBlack', '--ansi-bright-black', '#5E5F6A'],
  ['white', '--text-1', '#B8BAC2'],
  ['brightWhite', '--text-0', '#D9DBE3'],
  ['red', '--error', '#D96B6B'],
  ['brightRed', '--error', '#D96B6B'],
  ['green', '--success', '#5AB87A'],
  ['brightGreen', '--success', '#5AB87A'],
  ['yellow', '--ansi-yellow', '#D4A45A'],
  ['brightYellow', '--ansi-bright-yellow', '#E0B468'],
  ['blue', '--ansi-blue', '#6B9FD6'],
  ['brightBlue', '--ansi-bright-blue', '#83B0E0'],
  ['cyan', '--ansi-cyan', '#56B6C2'],
  ['brightCyan', '--ansi-bright-cyan', '#6BC4CE'],
  ['magenta', '--ansi-magenta', '#C678DD'],
  ['brightMagenta', '--ansi-bright-magenta', '#D08AE8'],
  ['scrollbarSliderBackground', '--bg-3', '#33343F'],
  ['scrollbarSliderHoverBackground', '--text-3', '#8A8B97'],
  ['scrollbarSliderActiveBackground', '--text-2', '#A3A5B1'],
];

/** Reads the current theme's colours for a terminal; called when a terminal is created or rethemed. */
export function getTerminalTheme(): TerminalTheme {
  const style = getComputedStyle(document.documentElement);
  const theme = {} as TerminalTheme;
  for (const [key, variable, fallback] of TERMINAL_COLOURS) {
    const value = style.getPropertyValue(variable).trim();
    theme[key] = value === '' ? fallback : value;
  }
  return theme;
}
