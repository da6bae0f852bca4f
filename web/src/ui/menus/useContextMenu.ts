// State of a right-click menu: where it opened and what it was opened for.
import { useCallback, useState, type MouseEvent as ReactMouseEvent } from 'react';
import type { Point } from './types';

type MouseLike = Pick<MouseEvent, 'clientX' | 'clientY' | 'preventDefault' | 'stopPropagation'>;

/** What opens a context menu: a right click, or the keyboard's menu key (see `menuKeyEvent`). */
export type MenuOpenEvent = MouseLike | ReactMouseEvent;

export interface ContextMenuState<T> {
  position: Point | null;
  data: T | null;
  open: (event: MenuOpenEvent, data?: T) => void;
  close: () => void;
}

export function useContextMenu<T = unknown>(): ContextMenuState<T> {
  const [state, setState] = useState<{ position: Point | null; data: T | null }>({
    position: null,
    data: null,
  });

  const open = useCallback((event: MenuOpenEvent, data?: T) => {
    // The browser's own menu never shows, and an outer element's menu does not open as well.
    event.preventDefault();
    event.stopPropagation();
    // A menu asked for from the keyboard comes without a pointer position: it opens at its element.
    const target = 'currentTarget' in event ? event.currentTarget : null;
    const position =
      event.clientX === 0 && event.clientY === 0 && target instanceof Element
        ? keyboardMenuPoint(target)
        : { x: event.clientX, y: event.clientY };
    setState({ position, data: data ?? null });
  }, []);

  const close = useCallback(() => setState({ position: null, data: null }), []);

  return { position: state.position, data: state.data, open, close };
}

type KeyLike = Pick<KeyboardEvent, 'key' | 'shiftKey' | 'ctrlKey' | 'altKey' | 'metaKey'>;

/** The keys that open an element's context menu from the keyboard: the menu key and Shift+F10. */
export function isContextMenuKey(event: KeyLike): boolean {
  if (event.key === 'ContextMenu') return true;
  return event.key === 'F10' && event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey;
}

/** Where a menu opened from the keyboard appears: just inside the element's lower left corner. */
export function keyboardMenuPoint(element: Element): Point {
  const box = element.getBoundingClientRect();
  return { x: Math.round(box.left + Math.min(16, box.width / 2)), y: Math.round(box.bottom) };
}

/**
 * The pointer-like event with which a keyboard's menu key opens the element's menu through
 * `open`: the key's default (the web view's own menu) is prevented there.
 */
export function menuKeyEvent(
  event: Pick<KeyboardEvent, 'preventDefault' | 'stopPropagation'>,
  element: Element,
): MouseLike {
  const point = keyboardMenuPoint(element);
  return {
    clientX: point.x,
    clientY: point.y,
    preventDefault: () => event.preventDefault(),
    stopPropagation: () => event.stopPropagation(),
  };
}
