// Images pasted anywhere in a conversation panel go to the selected agent as a file; text pastes
// pass on to the terminal.
import { useEffect, type RefObject } from 'react';
import { useAgentStore } from '../../stores/agentStore';
import { findImageItem, pasteImage } from './clipboardInput';

export function useImagePaste(panelRef: RefObject<HTMLDivElement | null>): void {
  useEffect(() => {
    const panel = panelRef.current;
    if (!panel) return undefined;
    const onPaste = (event: ClipboardEvent) => {
      const item = findImageItem(event.clipboardData?.items);
      if (!item) return;
      event.preventDefault();
      event.stopPropagation();
      const selected = useAgentStore.getState().selectedAgentId;
      if (selected === null) return;
      const file = item.getAsFile();
      if (!file) {
        useAgentStore.getState().setStatusMessage('Failed to read clipboard image');
        return;
      }
      void pasteImage(selected, file);
    };
    panel.addEventListener('paste', onPaste, true);
    return () => panel.removeEventListener('paste', onPaste, true);
  }, [panelRef]);
}
