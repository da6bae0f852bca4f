// The conversation terminal's context menu: copy the selection, paste, select all.
import type { MouseEvent, ReactNode } from 'react';
import { useAgentStore } from '../../stores/agentStore';
import type { TerminalHandle } from '../../ui/TerminalView';
import { ContextMenu, modKeyLabel, useContextMenu, type MenuItem } from '../../ui/menus';
import { pasteFromClipboard } from './clipboardInput';

export interface ConversationMenu {
  open(event: MouseEvent): void;
  /** The open menu, or nothing. */
  element: ReactNode;
}

/** `terminal` gives the shown terminal; the focus returns to it when the menu closes. */
export function useConversationMenu(agentId: string, terminal: () => TerminalHandle | null): ConversationMenu {
  const menu = useContextMenu<{ hadSelection: boolean }>();

  const open = (event: MouseEvent) => menu.open(event, { hadSelection: terminal()?.hasSelection() ?? false });
  const close = () => {
    menu.close();
    terminal()?.focus();
  };
  const items = (hadSelection: boolean): MenuItem[] => [
    {
      id: 'copy',
      label: 'Copy',
      type: 'item',
      shortcut: `${modKeyLabel}+C`,
      enabled: () => hadSelection,
      action: () => {
        const text = terminal()?.getSelection() ?? '';
        Promise.resolve()
          .then(() => navigator.clipboard.writeText(text))
          .catch(() => useAgentStore.getState().setStatusMessage('Copy failed'));
      },
    },
    {
      id: 'paste',
      label: 'Paste',
      type: 'item',
      shortcut: `${modKeyLabel}+V`,
      action: () => void pasteFromClipboard(agentId, (text) => terminal()?.paste(text)),
    },
    { id: 'sep', label: '', type: 'separator' },
    {
      id: 'select-all',
      label: 'Select All',
      type: 'item',
      shortcut: `${modKeyLabel}+A`,
      action: () => terminal()?.selectAll(),
    },
  ];

  const element =
    menu.position && menu.data ? (
      <ContextMenu items={items(menu.data.hadSelection)} position={menu.position} onClose={close} />
    ) : null;
  return { open, element };
}
