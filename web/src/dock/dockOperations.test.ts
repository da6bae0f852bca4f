import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  addPanelOfComponent,
  createDefaultLayout,
  focusPanelByType,
  hideWorkspacePanels,
  initialDockSizes,
  isUsableLayout,
  layoutSnapshot,
  layoutToBox,
  openDiffViewer,
  rebuildDefaultLayout,
  restoreOrCreateLayout,
  showWorkspacePanels,
  takeAgentDiffViewers,
} from './dockOperations';
import { createTestDock, groupsOf, immediateFrame } from '../test/testDock';

afterEach(() => {
  document.body.innerHTML = '';
});

function defaultDock() {
  const api = createTestDock();
  createDefaultLayout(api);
  return api;
}

describe('default layout', () => {
  it('stands as four groups with 300 px sides and Run shown in its group', () => {
    const api = defaultDock();
    expect(groupsOf(api)).toEqual([['agents'], ['chat'], ['diff'], ['run', 'terminal', 'gstack']]);
    expect(api.getPanel('agents')!.group.api.width).toBe(300);
    expect(api.getPanel('diff')!.group.api.width).toBe(300);
    expect(api.getPanel('chat')!.group.api.width).toBe(600);
    expect(api.getPanel('run')!.group.activePanel?.id).toBe('run');
    expect(api.getPanel('agents')!.title).toBe('Agents');
    expect(api.getPanel('diff')!.title).toBe('Source Control');
  });

  it('gives the Run group a third of its column once the column has a height', () => {
    // jsdom lays nothing out; the column's height is what the browser would report.
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(800);
    const api = defaultDock();
    expect(api.getPanel('run')!.group.api.height).toBe(267);
    expect(api.getPanel('diff')!.group.api.height).toBe(533);
  });

  it('falls back to the chat panel alone when building fails', () => {
    const api = createTestDock();
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const addPanel = api.addPanel.bind(api);
    let calls = 0;
    vi.spyOn(api, 'addPanel').mockImplementation((options) => {
      if (++calls === 3) throw new Error('no room');
      return addPanel(options);
    });
    createDefaultLayout(api);
    expect(groupsOf(api)).toEqual([['chat']]);
    expect(error).toHaveBeenCalledWith('[DockLayout] Failed to create default layout:', expect.any(Error));
  });
});

describe('restoring a stored layout', () => {
  it('takes a saved layout as it was', () => {
    const source = defaultDock();
    source.getPanel('terminal')!.api.setActive();
    const saved = source.toJSON();
    const api = createTestDock();
    restoreOrCreateLayout(api, saved);
    expect(groupsOf(api)).toEqual(groupsOf(source));
    expect(api.getPanel('run')!.group.activePanel?.id).toBe('terminal');
  });

  it.each<[string, unknown]>([
    ['malformed', { grid: 'nonsense' }],
    ['a number', 42],
    ['a grid of no width', zeroSized('width')],
    ['a grid of no height', zeroSized('height')],
  ])('builds the default layout when the stored one is %s', (_name, stored) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const api = createTestDock();
    restoreOrCreateLayout(api, stored);
    expect(groupsOf(api)).toEqual([['agents'], ['chat'], ['diff'], ['run', 'terminal', 'gstack']]);
    expect(api.getPanel('agents')!.group.api.width).toBe(300);
    expect(error).toHaveBeenCalledWith('[DockLayout] Failed to restore layout, using default:', expect.anything());
  });
});

/** A stored default layout whose grid lost its size in one direction. */
function zeroSized(direction: 'width' | 'height') {
  const saved = defaultDock().toJSON();
  return { ...saved, grid: { ...saved.grid, [direction]: 0 } };
}

describe('resetting the layout', () => {
  it("builds the default layout at the dock's size, whatever the dock showed, and forgets the remembered sizes", () => {
    const api = defaultDock();
    const sizes = initialDockSizes();
    api.getPanel('agents')!.group.api.setSize({ width: 420 });
    layoutToBox(api, sizes, 1200, 800);
    hideWorkspacePanels(api, sizes);
    api.addPanel({ id: 'run-1', component: 'run', title: 'Run' });
    rebuildDefaultLayout(api, sizes);
    expect(groupsOf(api)).toEqual([['agents'], ['chat'], ['diff'], ['run', 'terminal', 'gstack']]);
    expect([api.width, api.height]).toEqual([1200, 800]);
    expect(api.groups.map((group) => group.api.width)).toEqual([300, 600, 300, 300]);
    expect(sizes).toEqual(initialDockSizes());
    // What a save then stores comes back as it was, also with the workspace column hidden.
    for (const hidden of [false, true]) {
      if (hidden) hideWorkspacePanels(api, sizes);
      const saved = layoutSnapshot(api);
      expect(isUsableLayout(saved)).toBe(true);
      const restored = createTestDock();
      restoreOrCreateLayout(restored, saved);
      expect(restored.groups.map((group) => [group.api.width, group.api.height])).toEqual(
        hidden
          ? [
              [300, 800],
              [900, 800],
              [0, 0],
              [0, 0],
            ]
          : [
              [300, 800],
              [600, 800],
              [300, 400],
              [300, 400],
            ],
      );
    }
  });

  it('gives no snapshot to store while the dock has no size', () => {
    const api = createTestDock(0, 0);
    createDefaultLayout(api);
    expect(layoutSnapshot(api)).toBeNull();
    expect(isUsableLayout(api.toJSON())).toBe(false);
  });
});

describe('focus requests', () => {
  it('activate the first panel of the component, even in a hidden group', () => {
    const api = defaultDock();
    hideWorkspacePanels(api, initialDockSizes());
    focusPanelByType(api, 'terminal');
    expect(api.getPanel('terminal')!.api.isActive).toBe(true);
    expect(api.getPanel('terminal')!.group.api.isVisible).toBe(false);
  });

  it('add a missing panel as a tab of the active group, up to six groups', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const api = defaultDock();
    api.removePanel(api.getPanel('run')!);
    api.getPanel('chat')!.api.setActive();
    focusPanelByType(api, 'run', 1000);
    expect(api.getPanel('run-1000')!.group.id).toBe(api.getPanel('chat')!.group.id);
    expect(api.getPanel('run-1000')!.api.isActive).toBe(true);
    expect(api.getPanel('run-1000')!.title).toBe('Run');

    focusPanelByType(api, 'settings', 1001);
    focusPanelByType(api, 'no-such-component', 1002);
    expect(api.panels).toHaveLength(6);

    api.removePanel(api.getPanel('run-1000')!);
    for (let index = 0; index < 2; index++) {
      api.addPanel({ id: `x${index}`, component: 'x', position: { referencePanel: 'chat', direction: 'below' } });
    }
    expect(api.groups).toHaveLength(6);
    api.removePanel(api.getPanel('gstack')!);
    focusPanelByType(api, 'gstack', 1003);
    addPanelOfComponent(api, 'terminal', 'Terminal', 1004);
    expect(api.getPanel('gstack-1003')).toBeUndefined();
    expect(api.getPanel('terminal-1004')).toBeUndefined();
    expect(warn).toHaveBeenCalledWith('[DockLayout] Maximum panel groups (6) reached.');
  });
});

describe('diff viewers', () => {
  it('open above Chat first, then as tabs of that group wherever it went', () => {
    const api = defaultDock();
    openDiffViewer(api, { agentId: 'a1', filePath: 'src/a/index.ts' }, immediateFrame);
    const first = api.panels.find((panel) => panel.id.startsWith('diff-viewer-a1-'))!;
    expect(first.title).toBe('index.ts');
    expect(first.group.id).not.toBe(api.getPanel('chat')!.group.id);
    expect(groupsOf(api)).toHaveLength(5);

    first.group.api.moveTo({ group: api.getPanel('diff')!.group, position: 'bottom' });
    openDiffViewer(api, { agentId: 'a1', filePath: 'src/b/index.ts' }, immediateFrame);
    const second = api.panels.find((panel) => panel.title === 'b/index.ts')!;
    expect(second.group.id).toBe(first.group.id);
    expect(second.api.isActive).toBe(true);
    expect(second.params).toEqual({ panelAgentId: 'a1', filePath: 'src/b/index.ts' });
  });

  it('give one panel per file of one agent and others for other agents, commits and branches', () => {
    const api = defaultDock();
    const requests = [
      { agentId: 'a1', filePath: 'x.ts' },
      { agentId: 'a1', filePath: 'x.ts' },
      { agentId: 'a2', filePath: 'x.ts' },
      { filePath: 'x.ts', commitDiff: { workspacePath: '/w', commitHash: 'abcd' } },
      { filePath: 'x.ts', branchDiff: { workspacePath: '/w', targetBranch: 'main' } },
    ];
    for (const request of requests) openDiffViewer(api, request, immediateFrame);
    const viewers = api.panels.filter((panel) => panel.id.startsWith('diff-viewer-'));
    expect(viewers.map((panel) => panel.id.split('-')[2])).toEqual(['a1', 'a2', 'commit', 'branch']);

    viewers[0].group.model.openPanel(viewers[2]);
    openDiffViewer(api, requests[0], immediateFrame);
    expect(viewers[0].api.isActive).toBe(true);
  });

  it('are taken away per agent in panel order, leaving commits and look-alike ids', () => {
    const api = defaultDock();
    for (const request of [
      { agentId: 'a', filePath: 'one.ts' },
      { agentId: 'a-b', filePath: 'other.ts' },
      { agentId: 'a', filePath: 'two.ts' },
      { filePath: 'c.ts', commitDiff: { workspacePath: '/w', commitHash: 'abcd' } },
    ]) {
      openDiffViewer(api, request, immediateFrame);
    }
    expect(takeAgentDiffViewers(api, 'a')).toEqual(['one.ts', 'two.ts']);
    expect(api.panels.filter((panel) => panel.id.startsWith('diff-viewer-')).map((panel) => panel.title)).toEqual([
      'other.ts',
      'c.ts',
    ]);
  });
});

describe('workspace panels and sizes', () => {
  it('hide Source Control with the Run group and come back at their remembered sizes', () => {
    const api = defaultDock();
    const sizes = initialDockSizes();
    api.getPanel('diff')!.group.api.setSize({ width: 340 });
    hideWorkspacePanels(api, sizes);
    expect(api.getPanel('diff')!.group.api.isVisible).toBe(false);
    expect(api.getPanel('run')!.group.api.isVisible).toBe(false);
    expect(api.getPanel('terminal')!.group.api.isVisible).toBe(false);
    expect(sizes.diffWidth).toBe(340);

    showWorkspacePanels(api, sizes, immediateFrame);
    expect(api.getPanel('diff')!.group.api.isVisible).toBe(true);
    expect(api.getPanel('run')!.group.api.isVisible).toBe(true);
    expect(api.getPanel('diff')!.group.api.width).toBe(340);
  });

  it("take hidden groups out of the keyboard's reach, also in a restored layout", () => {
    const api = defaultDock();
    const inert = (dock: typeof api) => dock.groups.map((group) => group.element.hasAttribute('inert'));
    hideWorkspacePanels(api, initialDockSizes());
    expect(inert(api)).toEqual([false, false, true, true]);
    const restored = createTestDock();
    restoreOrCreateLayout(restored, api.toJSON());
    expect(inert(restored)).toEqual([false, false, true, true]);
    showWorkspacePanels(api, initialDockSizes(), immediateFrame);
    expect(inert(api)).toEqual([false, false, false, false]);
  });

  it('keep the side columns when the dock is resized and ignore empty sizes', () => {
    const api = defaultDock();
    const sizes = initialDockSizes();
    api.getPanel('agents')!.group.api.setSize({ width: 250 });
    const diffWidth = api.getPanel('diff')!.group.api.width;
    layoutToBox(api, sizes, 1600, 900);
    expect(api.getPanel('agents')!.group.api.width).toBe(250);
    expect(api.getPanel('diff')!.group.api.width).toBe(diffWidth);
    expect(api.getPanel('chat')!.group.api.width).toBe(1600 - 250 - diffWidth);

    layoutToBox(api, sizes, 0, 900);
    layoutToBox(api, sizes, 1600, 0);
    expect(api.width).toBe(1600);
    expect(api.height).toBe(900);
  });
});
