// The application's one keyboard listener, mounted first by the application root. It listens in
// the bubbling phase, so a key that an inner element stops never reaches it; terminals, which stop
// every key they handle, leave the keys it claims to it.
import { useEffect } from 'react';
import { setFrameKeyClaim } from '../ui/frameKeys';
import type { ActionRegistry } from './actionRegistry';
import { globalShortcutFor, handleGlobalKeyDown } from './shortcuts';

export function useGlobalShortcuts(actions: ActionRegistry): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => handleGlobalKeyDown(actions, event);
    window.addEventListener('keydown', onKeyDown);
    const unclaim = setFrameKeyClaim((event) => globalShortcutFor(actions, event) !== null);
    return () => {
      window.removeEventListener('keydown', onKeyDown);
      unclaim();
    };
  }, [actions]);
}
