// The page's root: it wires the pieces together (the action registry with the operations of the
// subsystems, the dock with the panels, the status bar with the update flow), then runs the
// page-wide hooks in their fixed order and mounts the overlay hosts and the frame (title bar,
// banner, dock, status bar). It holds no agent, git or run logic of its own.
import { useRef } from 'react';
import { useBackendEvents } from './stores/eventBridge';
import { useDocumentTitle } from './hooks/useDocumentTitle';
import { useSuppressContextMenu } from './hooks/useSuppressContextMenu';
import { DockLayoutContainer } from './dock/DockLayoutContainer';
import { DOCK_COMPONENTS } from './dockPanels';
import type { DockLayoutHandle } from './dock/DockLayout';
import { useInitialLayout } from './dock/useInitialLayout';
import { useLayoutEvents } from './dock/useLayoutEvents';
import { createActionRegistry } from './frame/actionRegistry';
import { CommandPalette } from './frame/CommandPalette';
import { KeyboardShortcutsDialog } from './frame/KeyboardShortcutsDialog';
import { ReconnectBanner } from './frame/ReconnectBanner';
import { StatusAnnouncer } from './frame/StatusAnnouncer';
import { StatusBar } from './frame/StatusBar';
import { TitleBar } from './frame/TitleBar';
import { useGlobalShortcuts } from './frame/useGlobalShortcuts';
import { runRestartFlow } from './session/closeFlow';
import { useCloseConfirmation } from './session/useCloseConfirmation';
import { useSessionAutosave } from './session/useSessionAutosave';
import { useSessionRestore } from './session/useSessionRestore';
import { AboutDialog } from './settings/AboutDialog';
import { SettingsModal } from './settings/SettingsModal';
import { useStoredFontSize } from './settings/useStoredFontSize';
import { WelcomeCard } from './settings/WelcomeCard';
import { MergeStashNotices } from './panels/source-control/MergeStashNotices';
import { DialogHost } from './ui/dialogs/DialogHost';
import { Toaster } from './ui/toasts/Toaster';
import { STATUS_BAR_UPDATES, useAutoUpdater } from './update/autoUpdater';
import { UpdateNotices } from './update/UpdateNotices';
import { useAutoCheckPreference, useCheckForUpdatesEvent } from './update/useUpdateChecks';
import { findNextUnread } from './lib/agentStatus';
import {
  getDefaultAgentType,
  getOrderedAgents,
  quickSpawn,
  quickSpawnFree,
  removeAgentWithConfirm,
  removeAllAgents,
} from './stores/agentActions';

/** The status bar's update flow; its restart goes the close flow's way. */
const STATUS_BAR_FLOW = { ...STATUS_BAR_UPDATES, restart: runRestartFlow };

// The menus, shortcuts and palette act through the agent lifecycle operations; the settings,
// about and update-check views below answer their window events.
const ACTIONS = createActionRegistry({
  quickSpawn,
  quickSpawnFree,
  removeAllAgents,
  removeAgentWithConfirm,
  getDefaultAgentType,
  findNextUnread,
  getOrderedAgents,
  settingsView: true,
  aboutView: true,
  updateCheck: true,
});

export function App() {
  // Page-wide hooks, in this order.
  useGlobalShortcuts(ACTIONS); // 1.
  useBackendEvents(); // 2.
  useSessionRestore(); // 3.
  useCloseConfirmation(); // 4.
  useSessionAutosave(); // 5.
  const autoCheck = useAutoCheckPreference(); // 6.
  const performCheck = useAutoUpdater(autoCheck); // 7.
  useCheckForUpdatesEvent(performCheck); // 8.
  useSuppressContextMenu(); // 9.
  const layouts = useInitialLayout(); // 10.
  useDocumentTitle(); // 11.
  const dockRef = useRef<DockLayoutHandle>(null);
  useLayoutEvents(dockRef, layouts.activePreset, layouts.setActivePreset); // 12.
  useStoredFontSize(); // 13.

  return (
    <>
      {/* Overlays, in this document order. */}
      <StatusAnnouncer />
      <WelcomeCard />
      <CommandPalette actions={ACTIONS} />
      <KeyboardShortcutsDialog actions={ACTIONS} />
      <SettingsModal />
      <Toaster />
      <AboutDialog />
      <UpdateNotices />
      <MergeStashNotices />
      <DialogHost />
      <div className="flex h-full flex-col overflow-hidden bg-bg-0">
        <TitleBar actions={ACTIONS} />
        <ReconnectBanner />
        <main className="min-h-0 flex-1">
          {layouts.ready && (
            <DockLayoutContainer ref={dockRef} components={DOCK_COMPONENTS} initialLayout={layouts.initialLayout} />
          )}
        </main>
        <StatusBar updates={STATUS_BAR_FLOW} />
      </div>
    </>
  );
}
