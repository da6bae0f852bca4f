// The dock's panel kinds and the constants that shape it. Pure data and functions, so that the
// tab header, the theme and the layout code agree on what a panel is.

/** A focus request adds no panel once the dock has this many groups. */
export const MAX_PANEL_GROUPS = 6;
/** Width of the Agents and Source Control groups in the default layout, in px. */
export const DEFAULT_SIDE_WIDTH = 300;
/** Panels that cannot be dragged and whose groups take no dropped panel. */
export const PINNED_PANEL_IDS: ReadonlySet<string> = new Set(['agents', 'chat']);

export const DOCK_THEME = { name: 'vorn', className: 'dockview-theme-vorn' } as const;

/** What the tab header and the theme call a panel, derived from its id (`data-panel-type`). */
export type PanelKind = 'agents' | 'chat' | 'diff' | 'diff-viewer' | 'terminal' | 'run' | 'gstack' | 'other';

function isOrStartsWith(id: string, names: readonly string[]): boolean {
  return names.some((name) => id === name || id.startsWith(`${name}-`));
}

/** Classifies a panel by its id, first match wins. */
export function panelKindOf(id: string): PanelKind {
  if (id === 'agents') return 'agents';
  if (isOrStartsWith(id, ['chat'])) return 'chat';
  if (id === 'diff') return 'diff';
  if (id.startsWith('diff-viewer-')) return 'diff-viewer';
  if (isOrStartsWith(id, ['terminal', 'shell'])) return 'terminal';
  if (isOrStartsWith(id, ['run'])) return 'run';
  if (isOrStartsWith(id, ['gstack'])) return 'gstack';
  return 'other';
}

/** Whether a panel of this kind shows a close button on its tab. */
export function isClosableKind(kind: PanelKind): boolean {
  return kind === 'diff' || kind === 'diff-viewer' || kind === 'terminal' || kind === 'run' || kind === 'gstack';
}

const COMPONENT_TITLES: Readonly<Record<string, string>> = {
  chat: 'Chat',
  diff: 'Source Control',
  terminal: 'Terminal',
  run: 'Run',
  agents: 'Agents',
  gstack: 'gstack',
};

/** The title of a panel that a focus request adds for a component. */
export function titleForComponent(component: string): string {
  return COMPONENT_TITLES[component] ?? component.charAt(0).toUpperCase() + component.slice(1);
}

/** The text on a panel's tab. */
export function tabLabel(kind: PanelKind, title: string | undefined, id: string): string {
  if (kind === 'agents') return 'Agents';
  if (kind === 'chat') return 'Chat';
  if (kind === 'run') return 'Run';
  return title || id;
}
