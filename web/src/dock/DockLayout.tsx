// The docking layout of the main area: the library's dock with the page's panels, tab header and
// theme, the rules that keep the side columns and the workspace panels in place, and the handle
// through which the root focuses panels and saves or resets the layout.
import { forwardRef, useCallback, useEffect, useImperativeHandle, useRef } from 'react';
import {
  DockviewReact,
  type DockviewApi,
  type DockviewReadyEvent,
  type DockviewIDisposable as IDisposable,
} from 'dockview';
import 'dockview/dist/styles/dockview.css';
import './dockTheme.css';
import { useAgentStore } from '../stores/agentStore';
import type { StoreAgent } from '../types/agent';
import { DOCK_THEME, PINNED_PANEL_IDS } from './panelKinds';
import type { DockComponents } from './panelComponents';
import { PanelTab } from './PanelTab';
import {
  addPanelOfComponent,
  focusPanelByType,
  hideWorkspacePanels,
  initialDockSizes,
  layoutSnapshot,
  layoutToBox,
  openDiffViewer,
  rebuildDefaultLayout,
  restoreOrCreateLayout,
  type NextFrame,
} from './dockOperations';
import { applySelection, initialSelectionMemory } from './selectionRule';
import type { OpenDiffViewerRequest } from '../types/diffViewer';
import { windowEvents } from '../lib/windowEvents';
import { focusHome, focusIsNowhere, focusSomewhere } from '../ui/focusHome';

export interface DockLayoutHandle {
  /** The whole dock as the library serialises it; null before the dock is ready or while it has no size. */
  saveLayout(): unknown;
  focusPanelByType(type: string): void;
  addPanel(component: string, title: string): void;
  resetToDefault(): void;
}

export interface DockLayoutProps {
  /** The panels by component name (`dockComponents`); the same object for the dock's life. */
  components: DockComponents;
  /** A stored layout to start from; the default layout without one. Read once, at start. */
  initialLayout?: unknown;
}

const nextFrame: NextFrame = (callback) => {
  window.requestAnimationFrame(() => callback());
};

function selectedHasWorkspace(agents: readonly StoreAgent[], selectedId: string | null): boolean {
  if (selectedId === null) return false;
  const agent = agents.find((candidate) => candidate.id === selectedId);
  return typeof agent?.workspace_path === 'string' && agent.workspace_path !== '';
}

/**
 * Once a panel brought to the front has drawn (two frames), the keyboard goes into it unless the
 * panel placed it there itself (the conversation's terminal, the source-control tabs): a focus
 * left in a tab that was just hidden would otherwise fall to the page's body.
 */
function focusPanelContent(api: DockviewApi, type: string): void {
  window.requestAnimationFrame(() =>
    window.requestAnimationFrame(() => {
      const element = api.panels.find((panel) => panel.api.component === type)?.view.content.element;
      if (!element?.isConnected) return;
      const active = document.activeElement;
      if (!focusIsNowhere() && active !== null && element.contains(active)) return;
      focusHome(element);
    }),
  );
}

function isOpenRequest(detail: unknown): detail is OpenDiffViewerRequest {
  return (
    typeof detail === 'object' && detail !== null && typeof (detail as { filePath?: unknown }).filePath === 'string'
  );
}

/** Scrolls an overflowing tab bar sideways with the wheel; other wheel events go on untouched. */
function scrollTabBar(event: WheelEvent): void {
  const bar = (event.target as Element | null)?.closest?.('.dv-tabs-container');
  if (!(bar instanceof HTMLElement) || bar.scrollWidth <= bar.clientWidth) return;
  event.preventDefault();
  bar.scrollLeft += event.deltaY;
}

export const DockLayout = forwardRef<DockLayoutHandle, DockLayoutProps>(function DockLayout(
  { components, initialLayout },
  ref,
) {
  const apiRef = useRef<DockviewApi | null>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  const sizes = useRef(initialDockSizes());
  const selection = useRef(initialSelectionMemory());
  const subscriptions = useRef<IDisposable[]>([]);
  // The dock is built once, already knowing its initial layout; later changes do not rebuild it.
  const initialLayoutRef = useRef(initialLayout);

  const selectedAgentId = useAgentStore((state) => state.selectedAgentId);
  const hasWorkspace = useAgentStore((state) => selectedHasWorkspace(state.agents, state.selectedAgentId));

  const applyWorkspaceRule = useCallback((api: DockviewApi) => {
    const { agents, selectedAgentId: selected } = useAgentStore.getState();
    if (!selectedHasWorkspace(agents, selected)) hideWorkspacePanels(api, sizes.current);
  }, []);

  const onReady = useCallback(
    (event: DockviewReadyEvent) => {
      for (const subscription of subscriptions.current) subscription.dispose();
      const api = event.api;
      apiRef.current = api;
      subscriptions.current = [
        // Agents and Chat stay where they are. A Shift-drag still floats them (the library's own).
        api.onWillDragPanel((drag) => {
          if (PINNED_PANEL_IDS.has(drag.panel.id)) drag.nativeEvent.preventDefault();
        }),
        // Their groups take no dropped panel; the dock's outer edges belong to no group.
        api.onWillShowOverlay((overlay) => {
          if (overlay.group?.panels.some((panel) => PINNED_PANEL_IDS.has(panel.id))) overlay.preventDefault();
        }),
      ];
      restoreOrCreateLayout(api, initialLayoutRef.current);
      applyWorkspaceRule(api);
      // At start the keyboard is on nothing: it goes to the agent list (unless the welcome card or
      // another layer has it by then).
      nextFrame(() =>
        nextFrame(() => {
          if (focusIsNowhere()) focusHome(api.getPanel('agents')?.view.content.element ?? null);
          focusSomewhere();
        }),
      );
    },
    [applyWorkspaceRule],
  );

  useEffect(
    () => () => {
      for (const subscription of subscriptions.current) subscription.dispose();
      subscriptions.current = [];
      apiRef.current = null;
    },
    [],
  );

  useImperativeHandle(
    ref,
    () => ({
      saveLayout: () => (apiRef.current ? layoutSnapshot(apiRef.current) : null),
      focusPanelByType: (type) => {
        if (!apiRef.current) return;
        focusPanelByType(apiRef.current, type);
        focusPanelContent(apiRef.current, type);
      },
      addPanel: (component, title) => {
        if (apiRef.current) addPanelOfComponent(apiRef.current, component, title);
      },
      resetToDefault: () => {
        const api = apiRef.current;
        if (!api) return;
        rebuildDefaultLayout(api, sizes.current);
        applyWorkspaceRule(api);
      },
    }),
    [applyWorkspaceRule],
  );

  useEffect(() => {
    const api = apiRef.current;
    if (api) applySelection(api, selection.current, sizes.current, selectedAgentId, hasWorkspace, nextFrame);
  }, [selectedAgentId, hasWorkspace]);

  useEffect(() => {
    // The detail is checked: anything on the page may send the event.
    return windowEvents.openDiffViewer.listen((detail: unknown) => {
      if (apiRef.current && isOpenRequest(detail)) openDiffViewer(apiRef.current, detail, nextFrame);
    });
  }, []);

  useEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    box.addEventListener('wheel', scrollTabBar, { passive: false });
    // The library's own resize tracking is off: the dock follows its box here, and only real
    // changes to a non-zero size lay it out.
    const observer = new ResizeObserver((entries) => {
      const api = apiRef.current;
      const rect = entries[entries.length - 1]?.contentRect;
      if (api && rect) layoutToBox(api, sizes.current, rect.width, rect.height);
    });
    observer.observe(box);
    return () => {
      box.removeEventListener('wheel', scrollTabBar);
      observer.disconnect();
    };
  }, []);

  return (
    <div ref={boxRef} className="h-full w-full overflow-hidden" data-testid="dock">
      <DockviewReact
        theme={DOCK_THEME}
        components={components}
        defaultTabComponent={PanelTab}
        onReady={onReady}
        disableAutoResizing
        scrollbars="native"
      />
    </div>
  );
});
