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
  rebuildDefaultLayout,
  restoreOrCreateLayout,
  type NextFrame,
} from './dockOperations';
import { applySelection, initialSelectionMemory } from './selectionRule';
import { focusHome, focusIsNowhere, focusSomewhere } from '../ui/focusHome';
import { focusPanelContent } from './focusPanelContent';
import { useDiffViewerRequests } from './useDiffViewerRequests';
import { useDockBox } from './useDockBox';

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

  useDiffViewerRequests(apiRef, nextFrame);
  useDockBox(boxRef, apiRef, sizes.current);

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
