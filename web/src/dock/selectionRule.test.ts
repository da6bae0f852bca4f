import { afterEach, beforeEach, expect, it } from 'vitest';
import type { DockviewApi } from 'dockview';
import { createDefaultLayout, initialDockSizes, openDiffViewer } from './dockOperations';
import { applySelection, initialSelectionMemory } from './selectionRule';
import { createTestDock, immediateFrame } from '../test/testDock';
import type { OpenDiffViewerRequest } from '../types/diffViewer';

let api: DockviewApi;
const onOpen = (event: Event) =>
  openDiffViewer(api, (event as CustomEvent<OpenDiffViewerRequest>).detail, immediateFrame);

beforeEach(() => {
  api = createTestDock();
  createDefaultLayout(api);
  // The dock answers its own reopening requests, as the mounted dock does.
  window.addEventListener('vorn:open-diff-viewer', onOpen);
});

afterEach(() => {
  window.removeEventListener('vorn:open-diff-viewer', onOpen);
  document.body.innerHTML = '';
});

const viewerTitles = () =>
  api.panels.filter((panel) => panel.id.startsWith('diff-viewer-')).map((panel) => panel.title);
const workspaceGroupsVisible = () => [
  api.getPanel('diff')!.group.api.isVisible,
  api.getPanel('run')!.group.api.isVisible,
];

it('puts an agent diff viewers away when the selection leaves it and brings them back in order', () => {
  const memory = initialSelectionMemory();
  const sizes = initialDockSizes();
  const select = (id: string | null, hasWorkspace: boolean) =>
    applySelection(api, memory, sizes, id, hasWorkspace, immediateFrame);

  select('A', true);
  for (const filePath of ['one.ts', 'two.ts']) openDiffViewer(api, { agentId: 'A', filePath }, immediateFrame);
  openDiffViewer(api, { filePath: 'c.ts', commitDiff: { workspacePath: '/w', commitHash: 'abcd' } }, immediateFrame);

  select('B', true);
  expect(viewerTitles()).toEqual(['c.ts']);
  select('A', true);
  expect(viewerTitles()).toEqual(['c.ts', 'one.ts', 'two.ts']);
  expect(api.panels.find((panel) => panel.title === 'two.ts')!.api.isActive).toBe(true);

  // Nothing selected also puts them away; the stash is used once.
  select(null, false);
  expect(viewerTitles()).toEqual(['c.ts']);
  select('A', true);
  select('B', true);
  select('A', true);
  expect(viewerTitles()).toEqual(['c.ts', 'one.ts', 'two.ts']);
});

it.each<[string, Array<[string | null, boolean]>, boolean[]]>([
  ['nothing selected at start', [[null, false]], [false, false]],
  ['a workspace agent at start', [['A', true]], [true, true]],
  [
    'a free agent',
    [
      ['A', true],
      ['F', false],
    ],
    [false, false],
  ],
  [
    'back to a workspace agent',
    [
      ['A', true],
      ['F', false],
      ['B', true],
    ],
    [true, true],
  ],
  [
    'from a free agent to another',
    [
      [null, false],
      ['F', false],
      ['G', false],
    ],
    [false, false],
  ],
])('workspace panels with %s', (_name, selections, visible) => {
  const memory = initialSelectionMemory();
  const sizes = initialDockSizes();
  for (const [id, hasWorkspace] of selections) applySelection(api, memory, sizes, id, hasWorkspace, immediateFrame);
  expect(workspaceGroupsVisible()).toEqual(visible);
});

it('shows Source Control again at the width it had', () => {
  const memory = initialSelectionMemory();
  const sizes = initialDockSizes();
  applySelection(api, memory, sizes, 'A', true, immediateFrame);
  api.getPanel('diff')!.group.api.setSize({ width: 360 });
  applySelection(api, memory, sizes, 'F', false, immediateFrame);
  applySelection(api, memory, sizes, 'A', true, immediateFrame);
  expect(api.getPanel('diff')!.group.api.width).toBe(360);
});
