// The dock's box: the dock is laid out to the box's size as it changes (the library's own resize
// tracking is off), and the wheel scrolls an overflowing tab bar sideways.
import { useEffect, type RefObject } from 'react';
import type { DockviewApi } from 'dockview';
import { layoutToBox, type initialDockSizes } from './dockOperations';

/** Scrolls an overflowing tab bar sideways with the wheel; other wheel events go on untouched. */
function scrollTabBar(event: WheelEvent): void {
  const bar = (event.target as Element | null)?.closest?.('.dv-tabs-container');
  if (!(bar instanceof HTMLElement) || bar.scrollWidth <= bar.clientWidth) return;
  event.preventDefault();
  bar.scrollLeft += event.deltaY;
}

export function useDockBox(
  boxRef: RefObject<HTMLDivElement | null>,
  apiRef: RefObject<DockviewApi | null>,
  sizes: ReturnType<typeof initialDockSizes>,
): void {
  useEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    box.addEventListener('wheel', scrollTabBar, { passive: false });
    // The library's own resize tracking is off: the dock follows its box here, and only real
    // changes to a non-zero size lay it out.
    const observer = new ResizeObserver((entries) => {
      const api = apiRef.current;
      const rect = entries[entries.length - 1]?.contentRect;
      if (api && rect) layoutToBox(api, sizes, rect.width, rect.height);
    });
    observer.observe(box);
    return () => {
      box.removeEventListener('wheel', scrollTabBar);
      observer.disconnect();
    };
  }, [boxRef, apiRef, sizes]);
}
