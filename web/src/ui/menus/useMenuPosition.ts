// Where a pop-up goes: at the pointer, below or to the right of an anchor, kept inside the window.
import { useLayoutEffect, useState, type RefObject } from 'react';
import type { AnchorRect, Point } from './types';

export type MenuPlacement = 'cursor' | 'below' | 'right';
export type MenuAlign = 'start' | 'end';

export interface MenuPosition {
  top: number;
  left: number;
}

interface Size {
  width: number;
  height: number;
}

/** Pop-ups keep this far from every window edge. */
export const WINDOW_MARGIN_PX = 4;
/** Menu panels are at most the window height less this tall. */
export const VERTICAL_RESERVE_PX = 72;

function isRect(anchor: Point | AnchorRect): anchor is AnchorRect {
  return 'top' in anchor && 'left' in anchor;
}

/** The position before the pop-up has been measured. */
export function initialMenuPosition(anchor: Point | AnchorRect, placement: MenuPlacement): MenuPosition {
  if (placement === 'cursor' && !isRect(anchor)) return { top: anchor.y, left: anchor.x };
  if (placement === 'right' && isRect(anchor)) return { top: anchor.top, left: anchor.right };
  if (placement === 'below' && isRect(anchor)) return { top: anchor.bottom, left: anchor.left };
  return { top: 0, left: 0 };
}

/** The position once the pop-up's size is known, moved back inside the window where it spills. */
export function computeMenuPosition(
  anchor: Point | AnchorRect,
  placement: MenuPlacement,
  align: MenuAlign,
  size: Size,
  viewport: Size,
): MenuPosition {
  let { top, left } = initialMenuPosition(anchor, placement);
  const rect = isRect(anchor) ? anchor : null;
  if (align === 'end' && rect) left = rect.right - size.width;

  if (left + size.width > viewport.width) {
    if (placement === 'right' && rect) left = rect.left - size.width;
    else if (placement === 'cursor') left = viewport.width - size.width - WINDOW_MARGIN_PX;
    else if (rect) left = rect.right - size.width;
  }

  const shownHeight = Math.min(size.height, viewport.height - VERTICAL_RESERVE_PX);
  if (top + shownHeight > viewport.height) {
    top = Math.max(WINDOW_MARGIN_PX, viewport.height - shownHeight - WINDOW_MARGIN_PX);
  }

  if (left < WINDOW_MARGIN_PX) left = WINDOW_MARGIN_PX;
  if (top < WINDOW_MARGIN_PX) top = WINDOW_MARGIN_PX;
  return { top, left };
}

export function useMenuPosition(
  anchor: Point | AnchorRect,
  placement: MenuPlacement,
  dropdownRef: RefObject<HTMLElement | null>,
  align: MenuAlign = 'start',
): MenuPosition {
  const [position, setPosition] = useState(() => initialMenuPosition(anchor, placement));

  // Measured after every layout and before paint; the state changes only when the position does,
  // so a pop-up whose content grows is kept inside the window without a render loop.
  useLayoutEffect(() => {
    const element = dropdownRef.current;
    const size = element ? { width: element.offsetWidth, height: element.offsetHeight } : { width: 0, height: 0 };
    const next = computeMenuPosition(anchor, placement, align, size, {
      width: window.innerWidth,
      height: window.innerHeight,
    });
    setPosition((current) => (current.top === next.top && current.left === next.left ? current : next));
  });

  return position;
}
