// The page's panels as the dock mounts them, by component name. The dock knows no panel: the root
// hands it this map.
import { dockComponents } from './dock/panelComponents';
import { AgentsPanel } from './panels/agents/AgentsPanel';
import { ConversationTerminal } from './panels/conversation/ConversationTerminal';
import { DiffViewerPanel } from './panels/diff/DiffViewerPanel';
import { GStackPanel } from './panels/review/GStackPanel';
import { RunPanel } from './panels/runs/RunPanel';
import { TerminalPanel } from './panels/shell/TerminalPanel';
import { DiffPanel } from './panels/source-control/DiffPanel';

export const DOCK_COMPONENTS = dockComponents({
  agents: AgentsPanel,
  chat: ConversationTerminal,
  diff: DiffPanel,
  run: RunPanel,
  terminal: TerminalPanel,
  gstack: GStackPanel,
  diffViewer: DiffViewerPanel,
});
