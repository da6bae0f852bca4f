// The right-click menu at the pointer. Its owner renders it while useContextMenu has a position.
import { useCallback, useLayoutEffect, useRef } from 'react';
import { MenuPanel, MenuRow, MenuSeparator } from './MenuPanel';
import { isItemEnabled, navigableItems, runItemAction, type MenuItem, type Point } from './types';
import { useCloseOnOutsidePress, useCloseOnResize } from './useClickOutside';
import { useMenuKeyboard } from './useMenuKeyboard';
import { useMenuPosition } from './useMenuPosition';
import { noteFocusFallback } from '../focusHome';

interface ContextMenuProps {
  items: MenuItem[];
  position: Point;
  onClose: () => void;
}

export function ContextMenu({ items, position, onClose }: ContextMenuProps) {
  const panelRef = useRef<HTMLDivElement>(null);
  const placed = useMenuPosition(position, 'cursor', panelRef);
  const navigable = navigableItems(items);

  const choose = (item: MenuItem | undefined) => {
    if (item && runItemAction(item)) onClose();
  };

  const keyboard = useMenuKeyboard({
    itemCount: navigable.length,
    onSelect: (index) => choose(navigable[index]),
    onClose,
  });

  // The menu takes the focus as it opens; once it is gone, the focus goes back where it was.
  useLayoutEffect(() => {
    const before = document.activeElement;
    return () => {
      queueMicrotask(() => {
        const active = document.activeElement;
        if (before instanceof HTMLElement && before.isConnected && (active === null || active === document.body)) {
          before.focus();
          noteFocusFallback();
        }
      });
    };
  }, []);

  const isInside = useCallback((target: Node) => panelRef.current?.contains(target) ?? false, []);
  useCloseOnOutsidePress(isInside, onClose);
  useCloseOnResize(onClose);

  let navigableIndex = -1;
  return (
    <MenuPanel panelRef={panelRef} position={placed} onKeyDown={keyboard.handleKeyDown}>
      {items.map((item) => {
        if (item.type === 'separator') return <MenuSeparator key={item.id} />;
        navigableIndex += 1;
        const index = navigableIndex;
        return (
          <MenuRow
            key={item.id}
            item={item}
            enabled={isItemEnabled(item)}
            highlighted={keyboard.focusIndex === index}
            onMouseEnter={() => keyboard.setFocusIndex(index)}
            onClick={() => {
              item.action?.();
              onClose();
            }}
          />
        );
      })}
    </MenuPanel>
  );
}
