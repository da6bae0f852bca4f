// The cascading menu of the menu bar. Depth 0 is a top-level menu; each submenu is one deeper and
// closes the whole menu when it closes (a choice, Escape or ArrowLeft in it).
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { MenuPanel, MenuRow, MenuSeparator } from './MenuPanel';
import { canAct, isItemEnabled, navigableItems, runItemAction, type AnchorRect, type MenuItem } from './types';
import { useCloseOnOutsidePress, useCloseOnResize } from './useClickOutside';
import { useMenuKeyboard } from './useMenuKeyboard';
import { useMenuPosition } from './useMenuPosition';

/** Pointer rest on a submenu item before its submenu opens. */
export const SUBMENU_HOVER_DELAY_MS = 200;

interface MenuDropdownProps {
  items: MenuItem[];
  anchorRect: AnchorRect;
  onClose: () => void;
  depth?: number;
  /** Opened from the keyboard: the first item starts highlighted, so the keys show where they are. */
  highlightFirst?: boolean;
}

interface OpenSubmenu {
  id: string;
  anchor: AnchorRect;
}

export function MenuDropdown({ items, anchorRect, onClose, depth = 0, highlightFirst = false }: MenuDropdownProps) {
  const panelRef = useRef<HTMLDivElement>(null);
  const rowRefs = useRef(new Map<string, HTMLDivElement>());
  const hoverTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const [submenu, setSubmenu] = useState<OpenSubmenu | null>(null);
  const placed = useMenuPosition(anchorRect, depth === 0 ? 'below' : 'right', panelRef);
  const navigable = navigableItems(items);

  useEffect(() => () => clearTimeout(hoverTimer.current), []);

  const openSubmenu = (item: MenuItem): boolean => {
    const row = rowRefs.current.get(item.id);
    const panel = panelRef.current;
    if (item.type !== 'submenu' || !canAct(item) || !row || !panel) return false;
    const rowRect = row.getBoundingClientRect();
    const panelRight = panel.getBoundingClientRect().right;
    // A zero-width anchor on the panel's right edge, level with the row.
    setSubmenu({
      id: item.id,
      anchor: {
        top: rowRect.top,
        bottom: rowRect.bottom,
        height: rowRect.height,
        left: panelRight,
        right: panelRight,
        width: 0,
      },
    });
    return true;
  };

  const closeSubmenu = () => {
    if (submenu === null) return;
    setSubmenu(null);
    // The submenu had the focus; give it back so the keys keep working here.
    panelRef.current?.focus();
  };

  const choose = (item: MenuItem | undefined) => {
    if (!item) return;
    if (item.type === 'submenu') {
      openSubmenu(item);
      return;
    }
    if (runItemAction(item)) onClose();
  };

  const keyboard = useMenuKeyboard({
    itemCount: navigable.length,
    onSelect: (index) => choose(navigable[index]),
    onClose,
    onExpandSubmenu: (index) => {
      const item = navigable[index];
      return item !== undefined && openSubmenu(item);
    },
    onCollapseSubmenu: depth > 0 ? onClose : undefined,
  });

  const { setFocusIndex } = keyboard;
  useEffect(() => {
    if (highlightFirst) setFocusIndex(0);
  }, [highlightFirst, setFocusIndex]);

  const isInsideAnyMenu = useCallback(
    (target: Node) => target instanceof Element && target.closest('[role="menu"]') !== null,
    [],
  );

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    // Keys of an open submenu rise through this panel in React's tree; they are the submenu's.
    if (!panelRef.current?.contains(event.target as Node)) return;
    keyboard.handleKeyDown(event);
  };

  const openItem = submenu ? items.find((item) => item.id === submenu.id) : undefined;
  let navigableIndex = -1;
  return (
    <>
      <MenuPanel panelRef={panelRef} position={placed} onKeyDown={onKeyDown}>
        {items.map((item) => {
          if (item.type === 'separator') return <MenuSeparator key={item.id} />;
          navigableIndex += 1;
          const index = navigableIndex;
          const isSubmenu = item.type === 'submenu';
          return (
            <MenuRow
              key={item.id}
              item={item}
              enabled={isItemEnabled(item)}
              highlighted={keyboard.focusIndex === index}
              submenuOpen={submenu?.id === item.id}
              rowRef={(element) => {
                if (element) rowRefs.current.set(item.id, element);
                else rowRefs.current.delete(item.id);
              }}
              onMouseEnter={() => {
                keyboard.setFocusIndex(index);
                clearTimeout(hoverTimer.current);
                if (isSubmenu) {
                  hoverTimer.current = setTimeout(() => openSubmenu(item), SUBMENU_HOVER_DELAY_MS);
                } else {
                  closeSubmenu();
                }
              }}
              onMouseLeave={() => clearTimeout(hoverTimer.current)}
              onClick={() => {
                if (isSubmenu) {
                  if (submenu?.id === item.id) closeSubmenu();
                  else openSubmenu(item);
                  return;
                }
                item.action?.();
                onClose();
              }}
            />
          );
        })}
      </MenuPanel>
      {depth === 0 && <TopLevelCloseRules isInside={isInsideAnyMenu} onClose={onClose} />}
      {submenu && openItem?.children && (
        <MenuDropdown
          key={submenu.id}
          items={openItem.children()}
          anchorRect={submenu.anchor}
          onClose={onClose}
          depth={depth + 1}
        />
      )}
    </>
  );
}

/** Only the top level listens: a press in any menu panel (a submenu too) keeps the menu open. */
function TopLevelCloseRules({ isInside, onClose }: { isInside: (target: Node) => boolean; onClose: () => void }) {
  useCloseOnOutsidePress(isInside, onClose);
  useCloseOnResize(onClose);
  return null;
}
