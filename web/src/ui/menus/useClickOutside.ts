// Closes a pop-up on a mouse press elsewhere or on Escape.
import { useEffect, type RefObject } from 'react';

export function useClickOutside(
  elementRef: RefObject<HTMLElement | null>,
  onClose: () => void,
  ignoreRef?: RefObject<HTMLElement | null>,
): void {
  useEffect(() => {
    const onMouseDown = (event: MouseEvent) => {
      const element = elementRef.current;
      const target = event.target as Node | null;
      if (!element || !target) return;
      if (element.contains(target) || ignoreRef?.current?.contains(target)) return;
      onClose();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.stopPropagation();
      onClose();
    };
    // Installed one tick late, so the press that opened the pop-up does not close it again.
    const timer = setTimeout(() => {
      document.addEventListener('mousedown', onMouseDown);
      document.addEventListener('keydown', onKeyDown);
    }, 0);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('mousedown', onMouseDown);
      document.removeEventListener('keydown', onKeyDown);
    };
  }, [elementRef, onClose, ignoreRef]);
}

/** Calls onClose on a mouse press outside every menu panel, attached one tick after opening. */
export function useCloseOnOutsidePress(isInside: (target: Node) => boolean, onClose: () => void): void {
  useEffect(() => {
    const onMouseDown = (event: MouseEvent) => {
      const target = event.target as Node | null;
      if (target && isInside(target)) return;
      onClose();
    };
    const timer = setTimeout(() => document.addEventListener('mousedown', onMouseDown), 0);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('mousedown', onMouseDown);
    };
  }, [isInside, onClose]);
}

/** Calls onClose when the window changes size, since a pop-up's anchor has moved. */
export function useCloseOnResize(onClose: () => void): void {
  useEffect(() => {
    window.addEventListener('resize', onClose);
    return () => window.removeEventListener('resize', onClose);
  }, [onClose]);
}
