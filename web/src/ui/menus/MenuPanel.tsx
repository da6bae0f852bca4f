// The look shared by the context menu and the menu-bar menus: the panel and one row.
import { useEffect, type KeyboardEvent, type ReactNode, type RefObject } from 'react';
import { createPortal } from 'react-dom';
import { focusSomewhere } from '../focusHome';
import { ChevronRightIcon } from '../icons';
import { formatShortcutLabel } from './platform';
import type { MenuItem } from './types';
import type { MenuPosition } from './useMenuPosition';

interface MenuPanelProps {
  panelRef: RefObject<HTMLDivElement | null>;
  position: MenuPosition;
  onKeyDown: (event: KeyboardEvent<HTMLDivElement>) => void;
  children: ReactNode;
}

/**
 * A fixed panel at the end of the body, at the menu layer; it takes the focus when it opens and,
 * when it closes with the focus (a choice, Escape), gives it back to where it was, or to a panel.
 */
export function MenuPanel({ panelRef, position, onKeyDown, children }: MenuPanelProps) {
  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    panelRef.current?.focus();
    return () => queueMicrotask(() => focusSomewhere(before));
  }, [panelRef]);

  return createPortal(
    <div
      ref={panelRef}
      role="menu"
      tabIndex={-1}
      onKeyDown={onKeyDown}
      // The panel sits at the end of the body but inside its owner in React's tree; presses and
      // clicks in it must not reach the owner (a menu-bar button would toggle its menu).
      onMouseDown={(event) => event.stopPropagation()}
      onClick={(event) => event.stopPropagation()}
      style={{ top: position.top, left: position.left, maxHeight: 'calc(100vh - 72px)' }}
      className="fixed z-[9999] max-w-[320px] min-w-[200px] overflow-y-auto rounded-md border border-border bg-bg-1 py-1 shadow-[0_4px_12px_rgba(0,0,0,0.3)] outline-none"
    >
      {children}
    </div>,
    document.body,
  );
}

export function MenuSeparator() {
  return <div role="separator" className="mx-2 my-1 h-px bg-border" />;
}

interface MenuRowProps {
  item: MenuItem;
  enabled: boolean;
  highlighted: boolean;
  submenuOpen?: boolean;
  rowRef?: (element: HTMLDivElement | null) => void;
  onClick: () => void;
  onMouseEnter: () => void;
  onMouseLeave?: () => void;
}

export function MenuRow({
  item,
  enabled,
  highlighted,
  submenuOpen,
  rowRef,
  onClick,
  onMouseEnter,
  onMouseLeave,
}: MenuRowProps) {
  const isHint = item.type === 'hint';
  const isCheck = item.type === 'check';
  const isSubmenu = item.type === 'submenu';
  const destructive = item.destructive === true && enabled;

  let look: string;
  if (isHint) look = 'italic text-text-3';
  else if (!enabled) look = 'text-text-1 opacity-50';
  else if (destructive) look = 'text-status-error hover:bg-status-error-dim';
  else look = 'text-text-1 hover:bg-bg-2';
  // A highlighted entry that cannot act shows no highlight.
  const highlight = highlighted && enabled && !isHint ? (destructive ? 'bg-status-error-dim' : 'bg-bg-2') : '';

  return (
    <div
      ref={rowRef}
      role={isCheck ? 'menuitemcheckbox' : 'menuitem'}
      aria-checked={isCheck ? (item.checked?.() ?? false) : undefined}
      aria-haspopup={isSubmenu ? 'menu' : undefined}
      aria-expanded={isSubmenu ? submenuOpen === true : undefined}
      aria-disabled={!enabled || isHint ? true : undefined}
      data-highlighted={highlighted || undefined}
      title={item.tooltip}
      onClick={() => {
        if (enabled && !isHint) onClick();
      }}
      onMouseEnter={onMouseEnter}
      onMouseLeave={onMouseLeave}
      className={`relative flex w-full cursor-default items-center py-1.5 pr-5 pl-[26px] font-body text-[13px] leading-tight select-none ${look} ${highlight}`}
    >
      {isCheck && item.checked?.() && (
        <span className="absolute left-2 text-accent" aria-hidden="true">
          ✓
        </span>
      )}
      <span className="min-w-0 flex-1 truncate">{item.label}</span>
      {item.shortcut && (
        <span className="ml-4 shrink-0 text-[12px] text-text-3">{formatShortcutLabel(item.shortcut)}</span>
      )}
      {isSubmenu && <ChevronRightIcon className="ml-4 shrink-0" />}
    </div>
  );
}
