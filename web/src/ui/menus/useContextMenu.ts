// State of a right-click menu: where it opened and what it was opened for.
import { useCallback, useState, type MouseEvent as ReactMouseEvent } from 'react';
import type { Point } from './types';

type MouseLike = Pick<MouseEvent, 'clientX' | 'clientY' | 'preventDefault' | 'stopPropagation'>;

export interface ContextMenuState<T> {
  position: Point | null;
  data: T | null;
  open: (event: MouseLike | ReactMouseEvent, data?: T) => void;
  close: () => void;
}

export function useContextMenu<T = unknown>(): ContextMenuState<T> {
  const [state, setState] = useState<{ position: Point | null; data: T | null }>({
    position: null,
    data: null,
  });

  const open = useCallback((event: MouseLike | ReactMouseEvent, data?: T) => {
    // The browser's own menu never shows, and an outer element's menu does not open as well.
    event.preventDefault();
    event.stopPropagation();
    setState({ position: { x: event.clientX, y: event.clientY }, data: data ?? null });
  }, []);

  const close = useCallback(() => setState({ position: null, data: null }), []);

  return { position: state.position, data: state.data, open, close };
}
