// Keys of a modal dialog, taken on the window in the capture phase so that the dialog sees them
// before the focused element and every listener below the window: one Escape closes only the
// dialog, and Tab can be kept inside the panel.
import { useEffect, useRef, type RefObject } from 'react';

const FOCUSABLE =
  'button:not([disabled]), input:not([disabled]), [tabindex]:not([tabindex="-1"]):not([disabled])';

export function useModalKeys(
  onEscape: () => void,
  trapTabIn?: RefObject<HTMLElement | null>,
): void {
  // The latest handler is read through a ref so the listener stays the same while open.
  const escapeRef = useRef(onEscape);
  escapeRef.current = onEscape;

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        // A list opened from the dialog (a select's options, drawn outside the panel) closes
        // first; the next Escape closes the dialog.
        const target = event.target instanceof Element ? event.target : null;
        const panel = trapTabIn?.current;
        if (panel && target && !panel.contains(target) && target.closest('[role="listbox"]')) return;
        event.stopPropagation();
        escapeRef.current();
        return;
      }
      const panel = trapTabIn?.current;
      if (event.key !== 'Tab' || !panel) return;
      const focusable = Array.from(panel.querySelectorAll<HTMLElement>(FOCUSABLE));
      if (focusable.length === 0) return;
      const first = focusable[0];
      const last = focusable[focusable.length - 1];
      if (!event.shiftKey && document.activeElement === last) {
        event.preventDefault();
        first.focus();
      } else if (event.shiftKey && document.activeElement === first) {
        event.preventDefault();
        last.focus();
      }
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, [trapTabIn]);
}
