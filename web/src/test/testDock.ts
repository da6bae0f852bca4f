// A real dock of the layout library without React, for tests of the dock's operations: every
// panel renders an empty element.
import { createDockview, type DockviewApi } from 'dockview';
import { installFakeResizeObserver } from './fakeResizeObserver';

export function createTestDock(width = 1200, height = 800): DockviewApi {
  installFakeResizeObserver();
  const element = document.createElement('div');
  document.body.appendChild(element);
  const api = createDockview(element, {
    disableAutoResizing: true,
    createComponent: () => ({ element: document.createElement('div'), init: () => undefined }),
  });
  api.layout(width, height);
  return api;
}

/** Runs frame callbacks at once, so size changes made "on the next frame" can be checked. */
export const immediateFrame = (callback: () => void) => callback();

/** Panel ids per group, in the dock's group order. */
export function groupsOf(api: DockviewApi): string[][] {
  return api.groups.map((group) => group.panels.map((panel) => panel.id));
}
