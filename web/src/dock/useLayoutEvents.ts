// The root's answers to the window events that concern the dock: focus a panel, save the layout
// as a named preset, reset to the default layout.
import { useEffect, useRef, type RefObject } from 'react';
import { backendApi } from '../bridge/backendApi';
import { showPrompt } from '../stores/dialogStore';
import { useAgentStore } from '../stores/agentStore';
import type { DockLayoutHandle } from './DockLayout';
import { windowEvents } from '../lib/windowEvents';
import {
  DEFAULT_PRESET_NAME,
  RESET_UNSAVED_TEXT,
  SAVE_FAILED_TEXT,
  resetLayoutsRecord,
  withSavedPreset,
} from './layoutPresets';

function setStatus(text: string): void {
  useAgentStore.getState().setStatusMessage(text);
}

/**
 * Saves the dock as it is now under a name the user gives. Answers the new active preset name, or
 * null when nothing was saved.
 */
export async function saveLayoutAsPreset(dock: DockLayoutHandle, activePreset: string): Promise<string | null> {
  // Taken before asking, so the preset is the layout as it was when the command was given.
  const snapshot = dock.saveLayout();
  if (snapshot == null) {
    // The dock is not ready; a preset without data would silently give the default layout.
    setStatus(SAVE_FAILED_TEXT);
    return null;
  }
  const name = await showPrompt({
    title: 'Save Layout',
    message: 'Enter a name for this layout:',
    defaultValue: activePreset,
    okLabel: 'Save',
  });
  if (!name) return null;
  try {
    const record = await backendApi.getLayouts();
    await backendApi.saveLayouts(withSavedPreset(record, name, snapshot));
  } catch {
    setStatus(SAVE_FAILED_TEXT);
    return null;
  }
  setStatus(`✓ Saved: ${name}`);
  return name;
}

/** Resets the dock and forgets every preset. */
export async function resetLayout(dock: DockLayoutHandle): Promise<void> {
  dock.resetToDefault();
  try {
    await backendApi.saveLayouts(resetLayoutsRecord());
  } catch {
    setStatus(RESET_UNSAVED_TEXT);
  }
}

export function useLayoutEvents(
  dockRef: RefObject<DockLayoutHandle | null>,
  activePreset: string,
  setActivePreset: (name: string) => void,
): void {
  // The name the prompt offers. Kept in a ref that a save or reset updates at once, so that a
  // request arriving before the next render already sees the new name.
  const current = useRef(activePreset);
  current.current = activePreset;

  useEffect(() => {
    const onFocus = (detail: { type?: unknown } | null | undefined) => {
      const type = detail?.type;
      if (typeof type === 'string' && type !== '') dockRef.current?.focusPanelByType(type);
    };
    const onSave = () => {
      const dock = dockRef.current;
      if (!dock) return;
      void saveLayoutAsPreset(dock, current.current).then((name) => {
        if (name === null) return;
        current.current = name;
        setActivePreset(name);
      });
    };
    const onReset = () => {
      const dock = dockRef.current;
      if (!dock) return;
      current.current = DEFAULT_PRESET_NAME;
      setActivePreset(DEFAULT_PRESET_NAME);
      void resetLayout(dock);
    };
    const ends = [
      windowEvents.focusPanel.listen(onFocus),
      windowEvents.saveLayout.listen(onSave),
      windowEvents.resetLayout.listen(onReset),
    ];
    return () => ends.forEach((end) => end());
  }, [dockRef, setActivePreset]);
}
