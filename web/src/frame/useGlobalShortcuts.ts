// The application's one keyboard listener, mounted first by the application root. It listens in
// the bubbling phase, so a key that an inner element stops never reaches it.
import { useEffect } from 'react';
import { handleGlobalKeyDown } from './shortcuts';

export function useGlobalShortcuts(): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => handleGlobalKeyDown(event);
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);
}
