// What the dock does to the library's layout: the default arrangement, focusing and adding
// panels, diff viewers, and hiding the panels that need a workspace. Plain functions over the
// dock API, so they run against the real library in tests without React.
import { Orientation, type DockviewApi, type DockviewGroupPanel, type IDockviewPanel } from 'dockview';
import { DEFAULT_SIDE_WIDTH, MAX_PANEL_GROUPS, titleForComponent } from './panelKinds';
import {
  DIFF_VIEWER_PREFIX,
  diffViewerParams,
  diffViewerTitle,
  resolveDiffViewerId,
  type DiffViewerParams,
} from './diffViewerIds';
import type { OpenDiffViewerRequest } from '../types/diffViewer';

/** Runs a callback on a later frame; the dock passes requestAnimationFrame. */
export type NextFrame = (callback: () => void) => void;

/** Sizes the dock keeps across hiding, showing and relayouts. */
export interface DockSizes {
  agentsWidth: number;
  diffWidth: number;
  /** 0 until the Terminal group's height was measured. */
  terminalHeight: number;
}

export function initialDockSizes(): DockSizes {
  return { agentsWidth: DEFAULT_SIDE_WIDTH, diffWidth: DEFAULT_SIDE_WIDTH, terminalHeight: 0 };
}

/** Components a focus request may add; others (settings, diff-viewer, unknown names) are refused. */
const ADDABLE_COMPONENTS: ReadonlySet<string> = new Set(['agents', 'chat', 'diff', 'run', 'terminal', 'gstack']);

function groupOf(api: DockviewApi, panelId: string): DockviewGroupPanel | undefined {
  return api.getPanel(panelId)?.group;
}

/** Height of the column holding a group: the client height of the group element's grandparent. */
function columnHeight(group: DockviewGroupPanel | undefined): number {
  return group?.element?.parentElement?.parentElement?.clientHeight ?? 0;
}

/**
 * On an empty dock: Agents | Chat | Source Control over a Run group (tabs Run, Terminal, gstack,
 * Run shown). A failure leaves only the chat panel.
 */
export function createDefaultLayout(api: DockviewApi): void {
  try {
    api.addPanel({ id: 'agents', component: 'agents', title: 'Agents', minimumWidth: 170 });
    api.addPanel({
      id: 'chat',
      component: 'chat',
      title: 'Chat',
      position: { referencePanel: 'agents', direction: 'right' },
      minimumWidth: 300,
    });
    api.addPanel({
      id: 'diff',
      component: 'diff',
      title: 'Source Control',
      position: { referencePanel: 'chat', direction: 'right' },
      minimumWidth: 200,
    });
    api.addPanel({
      id: 'run',
      component: 'run',
      title: 'Run',
      position: { referencePanel: 'diff', direction: 'below' },
      minimumHeight: 100,
    });
    api.addPanel({
      id: 'terminal',
      component: 'terminal',
      title: 'Terminal',
      position: { referencePanel: 'run', direction: 'within' },
      inactive: true,
    });
    api.addPanel({
      id: 'gstack',
      component: 'gstack',
      title: 'gstack',
      position: { referencePanel: 'run', direction: 'within' },
      inactive: true,
    });
    groupOf(api, 'agents')?.api.setSize({ width: DEFAULT_SIDE_WIDTH });
    groupOf(api, 'diff')?.api.setSize({ width: DEFAULT_SIDE_WIDTH });
    const terminalGroup = groupOf(api, 'terminal');
    const height = columnHeight(terminalGroup);
    if (terminalGroup && height > 0) terminalGroup.api.setSize({ height: Math.round(height / 3) });
  } catch (error) {
    console.error('[DockLayout] Failed to create default layout:', error);
    api.clear();
    api.addPanel({ id: 'chat', component: 'chat', title: 'Chat' });
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

/**
 * True for a stored dock whose grid has a size in both directions and a branch at its root. A grid
 * of no size lays every group out to nothing: a blank dock that takes no click.
 */
export function isUsableLayout(layout: unknown): boolean {
  if (!isObject(layout) || !isObject(layout.grid)) return false;
  const { width, height, root } = layout.grid;
  return (
    typeof width === 'number' &&
    width > 0 &&
    typeof height === 'number' &&
    height > 0 &&
    isObject(root) &&
    root.type === 'branch'
  );
}

/** The dock as the library serialises it, or null when it has no size to store. */
export function layoutSnapshot(api: DockviewApi): unknown {
  const snapshot = api.toJSON();
  return isUsableLayout(snapshot) ? snapshot : null;
}

/**
 * Empties the dock and builds the default layout in its place, at the dock's present size:
 * emptying the library's grid forgets its width, and groups added to a grid of no width stay
 * without one until the dock's box changes size.
 */
export function rebuildDefaultLayout(api: DockviewApi, sizes?: DockSizes): void {
  const { width, height } = api;
  // The library's `clear` turns its empty grid on its side (a vertical root of no width), so the
  // default layout would be built one level deeper, and a save of it restores squashed. An empty
  // grid of the dock's size, laid out like a fresh dock's, is read in instead.
  api.fromJSON({
    grid: { root: { type: 'branch', data: [], size: height }, width, height, orientation: Orientation.HORIZONTAL },
    panels: {},
  });
  if (width > 0 && height > 0) api.layout(width, height, true);
  if (sizes) Object.assign(sizes, initialDockSizes());
  createDefaultLayout(api);
}

/** Restores a stored layout, falling back to the default layout when the library rejects it. */
export function restoreOrCreateLayout(api: DockviewApi, initialLayout: unknown): void {
  if (initialLayout == null) {
    createDefaultLayout(api);
    return;
  }
  try {
    // The library would take a grid of no size and show a blank dock.
    if (!isUsableLayout(initialLayout)) throw new Error('the stored grid has no size');
    api.fromJSON(initialLayout as Parameters<DockviewApi['fromJSON']>[0]);
    markHiddenGroupsInert(api);
  } catch (error) {
    console.error('[DockLayout] Failed to restore layout, using default:', error);
    rebuildDefaultLayout(api);
  }
}

/**
 * Takes hidden groups out of the keyboard's reach. The library lays a hidden group out to no size
 * but leaves its tabs and buttons in the document, where Tab would still land on them.
 */
export function markHiddenGroupsInert(api: DockviewApi): void {
  for (const group of api.groups) group.element.toggleAttribute('inert', !group.api.isVisible);
}

/** Hides Source Control and the Terminal group, remembering their sizes. Nothing is closed. */
export function hideWorkspacePanels(api: DockviewApi, sizes: DockSizes): void {
  const diffGroup = groupOf(api, 'diff');
  const terminalGroup = groupOf(api, 'terminal');
  if (diffGroup && diffGroup.api.width > 0) sizes.diffWidth = diffGroup.api.width;
  if (terminalGroup && terminalGroup.api.height > 0) sizes.terminalHeight = terminalGroup.api.height;
  diffGroup?.api.setVisible(false);
  if (terminalGroup && terminalGroup !== diffGroup) terminalGroup.api.setVisible(false);
  markHiddenGroupsInert(api);
}

/** Shows them again and, a frame later, puts back the remembered sizes. */
export function showWorkspacePanels(api: DockviewApi, sizes: DockSizes, nextFrame: NextFrame): void {
  const diffGroup = groupOf(api, 'diff');
  const terminalGroup = groupOf(api, 'terminal');
  diffGroup?.api.setVisible(true);
  if (terminalGroup && terminalGroup !== diffGroup) terminalGroup.api.setVisible(true);
  markHiddenGroupsInert(api);
  nextFrame(() => {
    // Looked up again: the panels may have been closed in the meantime.
    groupOf(api, 'diff')?.api.setSize({ width: sizes.diffWidth });
    if (sizes.terminalHeight > 0) groupOf(api, 'terminal')?.api.setSize({ height: sizes.terminalHeight });
  });
}

/** Adds a panel of a component as a tab of the active group, unless the dock is full. */
export function addPanelOfComponent(api: DockviewApi, component: string, title: string, now = Date.now()): void {
  if (api.groups.length >= MAX_PANEL_GROUPS) {
    console.warn(`[DockLayout] Maximum panel groups (${MAX_PANEL_GROUPS}) reached.`);
    return;
  }
  api.addPanel({ id: `${component}-${now}`, component, title });
}

/** Activates the first panel of a component, or adds one. */
export function focusPanelByType(api: DockviewApi, type: string, now = Date.now()): void {
  const existing = api.panels.find((panel) => panel.api.component === type);
  if (existing) {
    existing.api.setActive();
    return;
  }
  if (!ADDABLE_COMPONENTS.has(type)) return;
  addPanelOfComponent(api, type, titleForComponent(type), now);
}

function isDiffViewer(panel: IDockviewPanel): boolean {
  return panel.id.startsWith(DIFF_VIEWER_PREFIX);
}

function paramsOf(panel: IDockviewPanel): DiffViewerParams | null {
  const params = panel.params as Partial<DiffViewerParams> | undefined;
  return params && typeof params.filePath === 'string' ? (params as DiffViewerParams) : null;
}

/** Opens a file's diff viewer, or brings its existing panel to the front. */
export function openDiffViewer(api: DockviewApi, request: OpenDiffViewerRequest, nextFrame: NextFrame): void {
  const { id, exists } = resolveDiffViewerId(request, (candidate) => {
    const panel = api.getPanel(candidate);
    return panel ? paramsOf(panel) : undefined;
  });
  if (exists) {
    api.getPanel(id)?.api.setActive();
    return;
  }
  const viewers = api.panels.filter(isDiffViewer);
  const title = diffViewerTitle(
    request.filePath,
    viewers.map((panel) => panel.title ?? ''),
  );
  const params = diffViewerParams(request);
  if (viewers.length > 0) {
    api.addPanel({
      id,
      component: 'diff-viewer',
      title,
      params,
      position: { referencePanel: viewers[0].id, direction: 'within' },
    });
    return;
  }
  const chat = api.getPanel('chat');
  const panel = api.addPanel({
    id,
    component: 'diff-viewer',
    title,
    params,
    ...(chat ? { position: { referencePanel: 'chat', direction: 'above' as const } } : {}),
    minimumHeight: 150,
  });
  // The new group's column has its final height only after the library's layout has run.
  nextFrame(() =>
    nextFrame(() => {
      const group = api.getPanel(panel.id)?.group;
      const height = columnHeight(group);
      if (group && height > 0) group.api.setSize({ height: Math.round(height / 2) });
    }),
  );
}

/**
 * Removes an agent's diff viewers and answers the files they showed, in the dock's panel order.
 * Viewers of commits and branches belong to no agent and stay.
 */
export function takeAgentDiffViewers(api: DockviewApi, agentId: string): string[] {
  const prefix = `${DIFF_VIEWER_PREFIX}${agentId}-`;
  const panels = api.panels.filter((panel) => {
    if (!panel.id.startsWith(prefix)) return false;
    // Another agent's id may begin with this one's and a hyphen; its params tell them apart.
    const params = paramsOf(panel);
    return params === null || params.panelAgentId === agentId;
  });
  const paths = panels.map(paramsOf).flatMap((params) => (params ? [params.filePath] : []));
  for (const panel of panels) api.removePanel(panel);
  return paths;
}

/**
 * Follows the dock's box: remembers the side widths the user set, lays the dock out to the new
 * size and puts the side widths back, so the Chat column takes the whole change.
 */
export function layoutToBox(api: DockviewApi, sizes: DockSizes, width: number, height: number): void {
  if (width <= 0 || height <= 0) return;
  const agentsGroup = groupOf(api, 'agents');
  const diffGroup = groupOf(api, 'diff');
  if (agentsGroup && agentsGroup.api.width > 0) sizes.agentsWidth = agentsGroup.api.width;
  if (diffGroup && diffGroup.api.width > 0) sizes.diffWidth = diffGroup.api.width;
  api.layout(width, height);
  agentsGroup?.api.setSize({ width: sizes.agentsWidth });
  if (diffGroup?.api.isVisible) diffGroup.api.setSize({ width: sizes.diffWidth });
}
