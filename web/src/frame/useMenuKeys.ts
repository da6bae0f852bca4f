import { useEffect } from 'react';
import { isInTerminal } from './shortcuts';

/**
 * The keys that open the menu bar from anywhere. F10 alone opens File with the focus on it, or
 * closes the open menu; it is the frame's even over a terminal. Releasing Alt with neither Ctrl
 * nor Shift held does the same, except in a terminal: there Alt belongs to the program. A key
 * pressed while Alt is down makes it a chord (Alt+B in a shell, for one), whose release changes
 * nothing.
 */
export function useMenuKeys(
  openFromKeys: (update: (current: string | null) => string | null) => void,
  onF10: { readonly current: () => void },
) {
  useEffect(() => {
    let altAlone = false;
    const onKeyDown = (event: globalThis.KeyboardEvent) => {
      if (event.key === 'F10' && !event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey) {
        event.preventDefault();
        event.stopPropagation();
        altAlone = false;
        onF10.current();
        return;
      }
      if (event.key === 'Alt') {
        if (!event.repeat) altAlone = !isInTerminal(event.target);
      } else {
        altAlone = false;
      }
    };
    const onKeyUp = (event: globalThis.KeyboardEvent) => {
      if (event.key !== 'Alt') return;
      const toggleMenu = altAlone && !event.ctrlKey && !event.shiftKey && !isInTerminal(event.target);
      altAlone = false;
      if (toggleMenu) openFromKeys((current) => (current === null ? 'file' : null));
    };
    const onMouseDown = () => {
      altAlone = false;
    };
    window.addEventListener('keydown', onKeyDown, true);
    window.addEventListener('keyup', onKeyUp);
    window.addEventListener('mousedown', onMouseDown, true);
    return () => {
      window.removeEventListener('keydown', onKeyDown, true);
      window.removeEventListener('keyup', onKeyUp);
      window.removeEventListener('mousedown', onMouseDown, true);
    };
  }, [openFromKeys, onF10]);
}
