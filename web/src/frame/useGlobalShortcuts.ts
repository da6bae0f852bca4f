// The application's one keyboard listener, mounted first by the application root. It listens in
// the bubbling phase, so a key that an inner element stops never reaches it; terminals, which stop
// every key they handle, leave the keys it claims to it.
import { useEffect } from 'react';
import { setFrameKeyClaim } from '../ui/frameKeys';
import { globalShortcutFor, handleGlobalKeyDown } from './shortcuts';

export function useGlobalShortcuts(): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => handleGlobalKeyDown(event);
    window.addEventListener('keydown', onKeyDown);
    const unclaim = setFrameKeyClaim((event) => globalShortcutFor(event) !== null);
    return () => {
      window.removeEventListener('keydown', onKeyDown);
      unclaim();
    };
  }, []);
}
