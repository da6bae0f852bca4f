// The components the dock mounts, by the component name a panel carries (also in saved layouts).
// Panels of the other subsystems take plain properties; the adapters here translate the
// library's panel properties for them, so no panel needs to know the dock library.
import { useEffect, useState, type FunctionComponent } from 'react';
import type { IDockviewPanelProps } from 'dockview';
import { AgentsPanel } from '../panels/agents/AgentsPanel';
import { ConversationTerminal } from '../panels/conversation/ConversationTerminal';
import { DiffPanel } from '../panels/source-control/DiffPanel';
import { RunPanel } from '../panels/runs/RunPanel';
import { TerminalPanel } from '../panels/shell/TerminalPanel';
import { GStackPanel } from '../panels/review/GStackPanel';
import { DiffViewerPanel } from '../panels/diff/DiffViewerPanel';
import type { DiffViewerParams } from './diffViewerIds';

function AgentsPanelHost() {
  return (
    <div className="flex h-full flex-col">
      <AgentsPanel />
    </div>
  );
}

function ChatPanel() {
  return (
    <div className="flex h-full flex-col">
      <ConversationTerminal />
    </div>
  );
}

// The shell starts while its tab is the shown one of a shown group, whichever group is active.
function TerminalPanelHost({ api }: IDockviewPanelProps) {
  const [visible, setVisible] = useState(api.isVisible);
  useEffect(() => {
    setVisible(api.isVisible);
    const subscription = api.onDidVisibilityChange((event) => setVisible(event.isVisible));
    return () => subscription.dispose();
  }, [api]);
  return <TerminalPanel visible={visible} />;
}

function DiffViewerPanelHost({ params }: IDockviewPanelProps<DiffViewerParams>) {
  return (
    <DiffViewerPanel
      panelAgentId={params?.panelAgentId ?? ''}
      filePath={params?.filePath ?? ''}
      branchDiff={params?.branchDiff}
      commitDiff={params?.commitDiff}
    />
  );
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

export const PANEL_COMPONENTS: Record<string, FunctionComponent<IDockviewPanelProps>> = {
  agents: AgentsPanelHost,
  chat: ChatPanel,
  diff: DiffPanel,
  run: RunPanel,
  terminal: TerminalPanelHost,
  gstack: GStackPanel,
  'diff-viewer': DiffViewerPanelHost as FunctionComponent<IDockviewPanelProps>,
  settings: SelfClosingPanel,
};
