// The page's frame: title bar with menus and window buttons, shortcuts, status bar, restore
// banner and state announcer, for the application root to mount.
export { TitleBar } from './TitleBar';
export { MenuBar, MenuBarButton } from './MenuBar';
export { WindowControls } from './WindowControls';
export { StatusBar } from './StatusBar';
export { ReconnectBanner } from './ReconnectBanner';
export { StatusAnnouncer } from './StatusAnnouncer';
export { KeyboardShortcutsDialog } from './KeyboardShortcutsDialog';
export { useGlobalShortcuts } from './useGlobalShortcuts';
export {
  buildMenus,
  buildRecentItems,
  menuActions,
  shortenPath,
  hasAgents,
  hasSelectedAgent,
  hasUnreadAgents,
} from './menuModel';
export {
  parseShortcut,
  matchesShortcut,
  buildShortcutMap,
  buildShortcutGroups,
  handleGlobalKeyDown,
  PUNCTUATION_KEY_CODES,
  RESERVED_SHORTCUTS,
  type ShortcutGroup,
} from './shortcuts';
export {
  provideFrameServices,
  frameServices,
  type FrameServices,
  type UpdateSource,
  type UpdateView,
} from './frameServices';
export { restartApp } from './restartApp';
export * from './windowEvents';
