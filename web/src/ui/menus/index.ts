// The shared menu machinery: records, hooks, the two menus and the select box.
export * from './types';
export { isMac, modKeyLabel, formatShortcutLabel } from './platform';
export {
  useMenuPosition,
  computeMenuPosition,
  initialMenuPosition,
  type MenuPlacement,
  type MenuAlign,
  type MenuPosition,
} from './useMenuPosition';
export { useMenuKeyboard, TYPE_AHEAD_RESET_MS, type MenuKeyboardOptions } from './useMenuKeyboard';
export {
  useContextMenu,
  isContextMenuKey,
  keyboardMenuPoint,
  menuKeyEvent,
  type ContextMenuState,
  type MenuOpenEvent,
} from './useContextMenu';
export { useClickOutside } from './useClickOutside';
export { ContextMenu } from './ContextMenu';
export { MenuDropdown, SUBMENU_HOVER_DELAY_MS } from './MenuDropdown';
export { Select } from './Select';
