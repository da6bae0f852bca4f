// The settings view's pure parts: the page's default preferences, the categories and settings it
// shows, search, the modified marks, and the one-key changes it saves.
import type { Preferences } from '../types/records';

/** The page's own defaults: the core's built-in value except the theme. */
export const DEFAULT_PREFERENCES: Preferences = Object.freeze({
  agentDefaults: { agentType: 'ClaudeCode', model: 'claude', workspace: '' },
  autoCheckUpdates: true,
  crashFeedEnabled: true,
  defaultPreset: 'default',
  fontSize: 13,
  lastRunCommands: {},
  recentWorkspaces: [],
  shortcuts: { commandPalette: 'mod+k', focusChat: 'mod+1', focusDiff: 'mod+2' },
  theme: 'vorn',
});

export const SETTINGS_CATEGORIES = [
  'Appearance',
  'Keyboard Shortcuts',
  'Agent Defaults',
  'Layouts',
  'Updates',
] as const;

export type SettingsCategory = (typeof SETTINGS_CATEGORIES)[number];

export type SettingControl = 'fontSize' | 'theme' | 'select';

export interface SelectChoice {
  label: string;
  value: string | boolean;
}

export interface SettingDefinition {
  id: string;
  category: SettingsCategory;
  label: string;
  description: string;
  control: SettingControl;
  /** Where the preference lives: a top-level key, or a key of a nested object. */
  path: readonly [string] | readonly [string, string];
  choices?: readonly SelectChoice[];
}

/**
 * The settings the view shows: only those that change something. The stored shortcut labels, the
 * default workspace and the default preset are kept in the preferences but not offered, since
 * nothing reads them.
 */
export const SETTING_DEFINITIONS: readonly SettingDefinition[] = [
  {
    id: 'fontSize',
    category: 'Appearance',
    label: 'Font Size',
    description: 'Controls the font size in pixels for the terminal and UI (8–24)',
    control: 'fontSize',
    path: ['fontSize'],
  },
  {
    id: 'theme',
    category: 'Appearance',
    label: 'Theme',
    description: 'Color theme for the entire application',
    control: 'theme',
    path: ['theme'],
  },
  {
    id: 'defaultAgentType',
    category: 'Agent Defaults',
    label: 'Default Agent Type',
    description: 'Which AI backend to use for new agents',
    control: 'select',
    path: ['agentDefaults', 'agentType'],
    choices: [
      { label: 'Claude Code', value: 'ClaudeCode' },
      { label: 'Codex', value: 'Codex' },
    ],
  },
  {
    id: 'autoCheckUpdates',
    category: 'Updates',
    label: 'Check for updates automatically',
    description: 'When enabled, Vorn checks for updates on launch and every 4 hours',
    control: 'select',
    path: ['autoCheckUpdates'],
    choices: [
      { label: 'On', value: true },
      { label: 'Off', value: false },
    ],
  },
];

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The value a setting shows in these preferences (undefined when absent). */
export function settingValue(preferences: unknown, path: SettingDefinition['path']): unknown {
  if (!isObject(preferences)) return undefined;
  const first = preferences[path[0]];
  if (path.length === 1) return first;
  return isObject(first) ? first[path[1]] : undefined;
}

/** The preferences with one setting changed; every other key, known or not, stays as it was. */
export function withSetting(preferences: unknown, path: SettingDefinition['path'], value: unknown): Preferences {
  const base = isObject(preferences) ? preferences : {};
  if (path.length === 1) return { ...base, [path[0]]: value };
  const nested = isObject(base[path[0]]) ? (base[path[0]] as Record<string, unknown>) : {};
  return { ...base, [path[0]]: { ...nested, [path[1]]: value } };
}

export function isModified(preferences: unknown, setting: SettingDefinition): boolean {
  const current = settingValue(preferences, setting.path);
  const fallback = settingValue(DEFAULT_PREFERENCES, setting.path);
  return JSON.stringify(current) !== JSON.stringify(fallback);
}

/** Settings whose label or description contains the text, ignoring letter case. */
export function matchingSettings(search: string): SettingDefinition[] {
  const needle = search.toLowerCase();
  return SETTING_DEFINITIONS.filter(
    (setting) => setting.label.toLowerCase().includes(needle) || setting.description.toLowerCase().includes(needle),
  );
}

/** "settings-" and the category in lower case, each run of white space a hyphen. */
export function sectionId(category: string): string {
  return `settings-${category.toLowerCase().replace(/\s+/g, '-')}`;
}

/** The font size box's text while typing: its whole number when already within 8..24, else null. */
export function fontSizeInRange(text: string): number | null {
  if (!/^\s*\d+\s*$/.test(text)) return null;
  const parsed = Number.parseInt(text, 10);
  return parsed >= 8 && parsed <= 24 ? parsed : null;
}

/** The font size box's text as saved: a whole number clamped to 8..24, anything else 8. */
export function fontSizeFrom(text: string): number {
  const parsed = Number.parseInt(text, 10);
  if (Number.isNaN(parsed)) return 8;
  return Math.min(24, Math.max(8, parsed));
}
