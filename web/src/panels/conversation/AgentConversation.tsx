// One agent's conversation terminal: everything the agent program printed, and every keystroke
// sent back to it. The terminal itself is the agent's own and outlives this view
// (conversationScreens.ts): selecting the agent again shows it as it stands, at once. The view stays
// hidden until the terminal has a usable size and has parsed what it was given
// (useConversationTerminal.ts). The panel around it takes pasted images, dropped files and the
// context menu.
import { useRef } from 'react';
import { TerminalView } from '../../ui/TerminalView';
import { completeScrollback } from '../../ui/conversationScreens';
import { useConversationMenu } from './useConversationMenu';
import { useConversationTerminal } from './useConversationTerminal';
import { useFileDrop } from './useFileDrop';
import { useImagePaste } from './useImagePaste';

export { ATTRIBUTE_RESET } from '../../ui/conversationScreens';

/**
 * `notesSize`: its fitted size is the size new agents start at (not while a closing bar takes a
 * row of the panel).
 */
export function AgentConversation({ agentId, notesSize = true }: { agentId: string; notesSize?: boolean }) {
  const panelRef = useRef<HTMLDivElement>(null);
  const conversation = useConversationTerminal(agentId, notesSize);
  const menu = useConversationMenu(agentId, conversation.terminal);
  const drop = useFileDrop(panelRef);
  useImagePaste(panelRef);

  // The user may reach for the scrollback: a screen built again from its screen alone gets it now.
  const reachForScrollback = () => completeScrollback(agentId);

  return (
    <div
      ref={panelRef}
      className="relative min-h-0 flex-1"
      onContextMenu={menu.open}
      onWheelCapture={reachForScrollback}
      onKeyDownCapture={reachForScrollback}
      onPointerDownCapture={reachForScrollback}
      {...drop.handlers}
    >
      <TerminalView
        className="absolute inset-0 px-2 pt-2"
        style={{ visibility: conversation.revealed ? 'visible' : 'hidden' }}
        {...conversation.callbacks}
      />
      {drop.dragOver && (
        <div className="pointer-events-none absolute inset-2 flex items-center justify-center rounded-lg border-2 border-dashed border-accent bg-bg-0/70 text-[13px] text-text-0">
          Drop file to insert path
        </div>
      )}
      {menu.element}
    </div>
  );
}
