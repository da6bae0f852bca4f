// The web view's own context menu never appears; components that offer a menu open their own
// from their own handlers.
import { useEffect } from 'react';

export function useSuppressContextMenu(): void {
  useEffect(() => {
    const suppress = (event: Event) => event.preventDefault();
    document.addEventListener('contextmenu', suppress);
    return () => document.removeEventListener('contextmenu', suppress);
  }, []);
}
