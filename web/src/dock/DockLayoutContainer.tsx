// What the root mounts: the dock inside its error boundary. After the boundary's reset the dock
// is mounted anew without an initial layout, and the stored presets are dropped.
import { forwardRef, useState } from 'react';
import { backendApi } from '../bridge/backendApi';
import { useAgentStore } from '../stores/agentStore';
import { DockLayout, type DockLayoutHandle } from './DockLayout';
import type { DockComponents } from './panelComponents';
import { LayoutErrorBoundary } from './LayoutErrorBoundary';
import { RESET_UNSAVED_TEXT, resetLayoutsRecord } from './layoutPresets';

export interface DockLayoutContainerProps {
  components: DockComponents;
  initialLayout?: unknown;
}

export const DockLayoutContainer = forwardRef<DockLayoutHandle, DockLayoutContainerProps>(function DockLayoutContainer(
  { components, initialLayout },
  ref,
) {
  const [generation, setGeneration] = useState(0);
  const [wasReset, setWasReset] = useState(false);
  const [seenLayout, setSeenLayout] = useState(initialLayout);

  // A new non-empty initial layout ends the "built from default after reset" state.
  if (initialLayout !== seenLayout) {
    setSeenLayout(initialLayout);
    if (initialLayout != null) setWasReset(false);
  }

  const reset = () => {
    setWasReset(true);
    setGeneration((value) => value + 1);
    backendApi.saveLayouts(resetLayoutsRecord()).catch(() => {
      useAgentStore.getState().setStatusMessage(RESET_UNSAVED_TEXT);
    });
  };

  return (
    <LayoutErrorBoundary onReset={reset}>
      <DockLayout
        key={generation}
        ref={ref}
        components={components}
        initialLayout={wasReset ? undefined : initialLayout}
      />
    </LayoutErrorBoundary>
  );
});
