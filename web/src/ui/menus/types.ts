// The records shared by every menu and list of the page.

export type MenuItemType = 'item' | 'separator' | 'submenu' | 'check' | 'hint';

export interface MenuItem {
  /** Unique within its menu; also names the item's open submenu. */
  id: string;
  /** Empty for a separator. */
  label: string;
  type: MenuItemType;
  /** Shown at the right, for example "Ctrl+C"; menus only show it, the shortcut listener binds it. */
  shortcut?: string;
  action?: () => void;
  /** Asked at every render; a missing test means enabled. */
  enabled?: () => boolean;
  checked?: () => boolean;
  /** Drawn in the error colour (context menus). */
  destructive?: boolean;
  /** The native tooltip (menu-bar menus). */
  tooltip?: string;
  /** The entries of a submenu, built whenever the open submenu is drawn. */
  children?: () => MenuItem[];
}

export interface Point {
  x: number;
  y: number;
}

/** A rectangle in window coordinates, the shape of DOMRect's own fields. */
export interface AnchorRect {
  top: number;
  left: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

export interface SelectOption {
  value: string;
  label: string;
  disabled?: boolean;
}

export function isItemEnabled(item: MenuItem): boolean {
  return item.enabled ? item.enabled() : true;
}

/** Keyboard positions count every entry but separators; disabled entries and hints stay in. */
export function navigableItems(items: MenuItem[]): MenuItem[] {
  return items.filter((item) => item.type !== 'separator');
}

/** Hints never act, and neither does anything disabled. */
export function canAct(item: MenuItem): boolean {
  return item.type !== 'hint' && item.type !== 'separator' && isItemEnabled(item);
}

/** Runs the item's action when it may act; answers whether it ran, after which the menu closes. */
export function runItemAction(item: MenuItem): boolean {
  if (!item.action || !canAct(item)) return false;
  item.action();
  return true;
}

export function rectOf(element: Element): AnchorRect {
  const { top, left, right, bottom, width, height } = element.getBoundingClientRect();
  return { top, left, right, bottom, width, height };
}
