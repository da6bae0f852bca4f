// The width of an element as its resize observer reports it; null until the first report, so a
// panel draws its wide form until it knows better.
import { useEffect, useState, type RefObject } from 'react';

export function useElementWidth(elementRef: RefObject<HTMLElement | null>): number | null {
  const [width, setWidth] = useState<number | null>(null);
  useEffect(() => {
    const element = elementRef.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver((entries) => {
      const measured = entries?.[0]?.contentRect?.width;
      if (typeof measured === 'number') setWidth(measured);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [elementRef]);
  return width;
}
