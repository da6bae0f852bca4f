// Keyboard shortcuts. Ctrl (or Cmd) with a digit selects the n-th agent in sidebar order; every
// other shortcut is the shortcut text of a menu item, bound only while that item is enabled.
import { normalizePath } from '../lib/agentUtils';
import { useAgentStore } from '../stores/agentStore';
import { isMac, modKeyLabel } from '../ui/menus/platform';
import { isItemEnabled, type MenuItem } from '../ui/menus/types';
import type { ActionRegistry } from './actionRegistry';
import { buildMenus } from './menuModel';

export interface ParsedShortcut {
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  /** Lower case. */
  key: string;
}

/** Keys that also match by their physical key, since Shift changes their character. */
export const PUNCTUATION_KEY_CODES: Readonly<Record<string, string>> = {
  '[': 'BracketLeft',
  ']': 'BracketRight',
  '\\': 'Backslash',
  ';': 'Semicolon',
  "'": 'Quote',
  ',': 'Comma',
  '.': 'Period',
  '/': 'Slash',
  '`': 'Backquote',
};

/** Editing keys that no menu item may take over. */
export const RESERVED_SHORTCUTS: ReadonlySet<string> = new Set(['Ctrl+X', 'Ctrl+C', 'Ctrl+V', 'Ctrl+A']);

/**
 * Shortcuts that are characters to a terminal's program (Ctrl+[ is Escape, Ctrl+] the telnet and
 * debugger escape): while a terminal has the focus they go to its program, elsewhere they act.
 */
export const TERMINAL_CHARACTER_SHORTCUTS: ReadonlySet<string> = new Set(['Ctrl+[', 'Ctrl+]']);

/** What the shortcuts dialog adds to a shortcut that acts only outside terminals. */
export const OUTSIDE_TERMINALS_NOTE = ' (outside terminals)';

/** True when the key event comes from inside a terminal (its input element lives in it). */
export function isInTerminal(target: EventTarget | null | undefined): boolean {
  return typeof Element !== 'undefined' && target instanceof Element && target.closest('.xterm') !== null;
}

export function parseShortcut(text: string): ParsedShortcut {
  const words = text.split('+').map((word) => word.trim().toLowerCase());
  return {
    ctrlKey: words.includes('ctrl'),
    shiftKey: words.includes('shift'),
    altKey: words.includes('alt'),
    key: words[words.length - 1] ?? '',
  };
}

type KeyFacts = Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'> &
  Partial<Pick<KeyboardEvent, 'target'>>;

/** The physical key code of a shortcut key whose character Shift may change, if it has one. */
function physicalCode(key: string): string | undefined {
  // With Shift held a digit key gives "!" or "@" on common layouts, so digits match by position.
  if (/^[0-9]$/.test(key)) return `Digit${key}`;
  return PUNCTUATION_KEY_CODES[key];
}

export function matchesShortcut(event: KeyFacts, shortcut: ParsedShortcut, mac: boolean = isMac): boolean {
  const command = mac ? event.metaKey : event.ctrlKey;
  if (command !== shortcut.ctrlKey) return false;
  if (event.shiftKey !== shortcut.shiftKey || event.altKey !== shortcut.altKey) return false;
  if (event.key.toLowerCase() === shortcut.key) return true;
  const code = physicalCode(shortcut.key);
  return code !== undefined && event.code === code;
}

function walk(items: MenuItem[], visit: (item: MenuItem) => void): void {
  for (const item of items) {
    visit(item);
    if (item.children) walk(item.children(), visit);
  }
}

/**
 * Shortcut text to action, for the items enabled at this moment, in menu order. Inside a terminal
 * the shortcuts that are characters to its program are left out.
 */
export function buildShortcutMap(actions: ActionRegistry, inTerminal = false): Map<string, () => void> {
  const map = new Map<string, () => void>();
  walk(buildMenus(actions), (item) => {
    if (!item.shortcut || !item.action || RESERVED_SHORTCUTS.has(item.shortcut)) return;
    if (inTerminal && TERMINAL_CHARACTER_SHORTCUTS.has(item.shortcut)) return;
    if (!isItemEnabled(item)) return;
    map.set(item.shortcut, item.action);
  });
  return map;
}

export interface ShortcutGroup {
  title: string;
  shortcuts: Array<{ label: string; keys: string }>;
}

/**
 * Every menu's shortcuts as the dialog lists them, whatever is enabled now; one that a terminal
 * keeps for its program says that it acts outside terminals.
 */
export function buildShortcutGroups(actions: ActionRegistry, modifierLabel: string = modKeyLabel): ShortcutGroup[] {
  const groups: ShortcutGroup[] = [];
  for (const menu of buildMenus(actions)) {
    if (!menu.children) continue;
    const shortcuts: ShortcutGroup['shortcuts'] = [];
    walk(menu.children(), (item) => {
      if (!item.shortcut) return;
      const note = TERMINAL_CHARACTER_SHORTCUTS.has(item.shortcut) ? OUTSIDE_TERMINALS_NOTE : '';
      shortcuts.push({ label: item.label, keys: item.shortcut.replaceAll('Ctrl', modifierLabel) + note });
    });
    if (shortcuts.length > 0) groups.push({ title: menu.label, shortcuts });
  }
  return groups;
}

type HandledKeyEvent = KeyFacts & Pick<KeyboardEvent, 'preventDefault' | 'stopPropagation'>;

/** True while a modal dialog is open: the frame's shortcuts rest under it. */
export function isModalOpen(): boolean {
  return typeof document !== 'undefined' && document.querySelector('[aria-modal="true"]') !== null;
}

/** Ctrl or Cmd (either, on every platform) with a digit: the agent at that place, 0 being 10th. */
function agentByDigit(actions: ActionRegistry, event: KeyFacts): (() => void) | null {
  if (!(event.ctrlKey || event.metaKey) || event.shiftKey || event.altKey) return null;
  if (!/^[0-9]$/.test(event.key)) return null;
  const ordered = actions.services.getOrderedAgents?.();
  const place = event.key === '0' ? 10 : Number(event.key);
  if (!ordered || ordered.length < place) return null;
  const agent = ordered[place - 1];
  return () => {
    const store = useAgentStore.getState();
    if (agent.workspace_path) {
      const group = normalizePath(agent.workspace_path);
      if (store.collapsedWorkspaces.has(group)) store.toggleWorkspaceCollapse(group);
    }
    store.selectAgent(agent.id);
  };
}

/**
 * The action the frame binds to this key at this moment, or null when the key is not one of its
 * shortcuts now (a menu item that is disabled, a digit beyond the agent count, the palette or a
 * modal dialog open). Nothing is run.
 */
export function globalShortcutFor(actions: ActionRegistry, event: KeyFacts, mac: boolean = isMac): (() => void) | null {
  if (useAgentStore.getState().commandPaletteOpen || isModalOpen()) return null;
  const byDigit = agentByDigit(actions, event);
  if (byDigit) return byDigit;
  // Built afresh for each key, so the bindings follow the menus' enabled states exactly.
  for (const [text, action] of buildShortcutMap(actions, isInTerminal(event.target))) {
    if (matchesShortcut(event, parseShortcut(text), mac)) return action;
  }
  return null;
}

/**
 * The window's keydown handler. The command palette and modal dialogs handle their own keys while
 * open; terminals leave the keys it claims to it (see `globalShortcutFor`).
 */
export function handleGlobalKeyDown(actions: ActionRegistry, event: HandledKeyEvent, mac: boolean = isMac): void {
  const action = globalShortcutFor(actions, event, mac);
  if (!action) return;
  event.preventDefault();
  event.stopPropagation();
  action();
}
