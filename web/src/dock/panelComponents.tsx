// The components the dock mounts, by the component name a panel carries (also in saved layouts).
// The panels themselves are handed in by the root and take plain properties; the adapters here
// translate the library's panel properties for them, so no panel needs to know the dock library.
import { useEffect, useState, type ComponentType, type FunctionComponent } from 'react';
import type { IDockviewPanelProps } from 'dockview';
import type { DiffViewerParams } from './diffViewerIds';

/** The page's panels, as the root hands them to the dock. */
export interface DockPanels {
  agents: ComponentType;
  chat: ComponentType;
  diff: ComponentType;
  run: ComponentType;
  /** Told whether its tab is the shown one of a shown group. */
  terminal: ComponentType<{ visible: boolean }>;
  gstack: ComponentType;
  diffViewer: ComponentType<DiffViewerParams>;
}

export type DockComponents = Record<string, FunctionComponent<IDockviewPanelProps>>;

/** A panel that fills its group's height as a column. */
function inColumn(Panel: ComponentType): FunctionComponent<IDockviewPanelProps> {
  return function ColumnPanel() {
    return (
      <div className="flex h-full flex-col">
        <Panel />
      </div>
    );
  };
}

/** A panel that takes no properties: the dock's are handed to it and ignored. */
const plain = (Panel: ComponentType) => Panel as FunctionComponent<IDockviewPanelProps>;

// The shell starts while its tab is the shown one of a shown group, whichever group is active.
function visibilityHost(Panel: DockPanels['terminal']): FunctionComponent<IDockviewPanelProps> {
  return function VisibilityHost({ api }: IDockviewPanelProps) {
    const [visible, setVisible] = useState(api.isVisible);
    useEffect(() => {
      setVisible(api.isVisible);
      const subscription = api.onDidVisibilityChange((event) => setVisible(event.isVisible));
      return () => subscription.dispose();
    }, [api]);
    return <Panel visible={visible} />;
  };
}

function diffViewerHost(Panel: DockPanels['diffViewer']): FunctionComponent<IDockviewPanelProps> {
  return function DiffViewerHost({ params }: IDockviewPanelProps<DiffViewerParams>) {
    return (
      <Panel
        panelAgentId={params?.panelAgentId ?? ''}
        filePath={params?.filePath ?? ''}
        branchDiff={params?.branchDiff}
        commitDiff={params?.commitDiff}
      />
    );
  } as FunctionComponent<IDockviewPanelProps>;
}

/**
 * Renders nothing and closes its panel on the next turn of the event loop. Only an old stored
 * layout can bring in a "settings" panel; the rest of that layout stays.
 */
export function SelfClosingPanel({ api }: IDockviewPanelProps) {
  useEffect(() => {
    const timer = setTimeout(() => api.close(), 0);
    return () => clearTimeout(timer);
  }, [api]);
  return null;
}

/** The dock's component map for these panels; made once, since the dock keeps it for good. */
export function dockComponents(panels: DockPanels): DockComponents {
  return {
    agents: inColumn(panels.agents),
    chat: inColumn(panels.chat),
    diff: plain(panels.diff),
    run: plain(panels.run),
    terminal: visibilityHost(panels.terminal),
    gstack: plain(panels.gstack),
    'diff-viewer': diffViewerHost(panels.diffViewer),
    settings: SelfClosingPanel,
  };
}
