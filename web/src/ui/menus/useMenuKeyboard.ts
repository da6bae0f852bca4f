// The keys of every pop-up list: arrows, Home, End, Enter, Space, Escape and type-ahead.
import { useCallback, useEffect, useRef, useState } from 'react';

/** The type-ahead buffer empties this long after the last typed character. */
export const TYPE_AHEAD_RESET_MS = 500;

/** What the handler needs of a key event; both React's and the DOM's events have it. */
export type MenuKeyEvent = Pick<
  KeyboardEvent,
  'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'preventDefault' | 'stopPropagation'
>;

export interface MenuKeyboardOptions {
  itemCount: number;
  onSelect: (index: number) => void;
  onClose: () => void;
  /** Answers whether a submenu was opened; only then is ArrowRight taken from the menu bar. */
  onExpandSubmenu?: (index: number) => boolean;
  onCollapseSubmenu?: () => void;
  /** Turns type-ahead on. */
  getLabel?: (index: number) => string;
}

export interface MenuKeyboard {
  /** -1 while nothing is highlighted. */
  focusIndex: number;
  setFocusIndex: (index: number) => void;
  handleKeyDown: (event: MenuKeyEvent) => void;
}

export function useMenuKeyboard(options: MenuKeyboardOptions): MenuKeyboard {
  const [focusIndex, setFocusState] = useState(-1);
  // Mirrors the state so that several keys handled before a render see each other's effect.
  const focusRef = useRef(-1);
  const typedRef = useRef('');
  const typedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const optionsRef = useRef(options);
  optionsRef.current = options;

  useEffect(() => () => clearTimeout(typedTimer.current), []);

  const setFocusIndex = useCallback((index: number) => {
    focusRef.current = index;
    setFocusState(index);
  }, []);

  const handleKeyDown = useCallback(
    (event: MenuKeyEvent) => {
      const { itemCount, onSelect, onClose, onExpandSubmenu, onCollapseSubmenu, getLabel } = optionsRef.current;
      if (itemCount === 0) return;
      const current = focusRef.current;
      const highlighted = current >= 0 && current < itemCount;

      switch (event.key) {
        case 'ArrowDown':
          event.preventDefault();
          setFocusIndex(current < 0 || current >= itemCount - 1 ? 0 : current + 1);
          return;
        case 'ArrowUp':
          event.preventDefault();
          setFocusIndex(current <= 0 || current > itemCount ? itemCount - 1 : current - 1);
          return;
        case 'Home':
          event.preventDefault();
          setFocusIndex(0);
          return;
        case 'End':
          event.preventDefault();
          setFocusIndex(itemCount - 1);
          return;
        case 'Enter':
        case ' ':
          event.preventDefault();
          if (highlighted) onSelect(current);
          return;
        case 'ArrowRight':
          // A key that opens a submenu must not also move the menu bar to its next menu.
          if (onExpandSubmenu && highlighted && onExpandSubmenu(current)) {
            event.preventDefault();
            event.stopPropagation();
          }
          return;
        case 'ArrowLeft':
          if (onCollapseSubmenu) {
            event.preventDefault();
            event.stopPropagation();
            onCollapseSubmenu();
          }
          return;
        case 'Escape':
          event.preventDefault();
          event.stopPropagation();
          onClose();
          return;
      }

      if (!getLabel || event.key.length !== 1 || event.ctrlKey || event.metaKey || event.altKey) {
        return;
      }
      event.preventDefault();
      typedRef.current += event.key.toLowerCase();
      clearTimeout(typedTimer.current);
      typedTimer.current = setTimeout(() => {
        typedRef.current = '';
      }, TYPE_AHEAD_RESET_MS);
      for (let index = 0; index < itemCount; index += 1) {
        if (getLabel(index).toLowerCase().startsWith(typedRef.current)) {
          setFocusIndex(index);
          return;
        }
      }
    },
    [setFocusIndex],
  );

  return { focusIndex, setFocusIndex, handleKeyDown };
}
