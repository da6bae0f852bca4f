// Work a dialog must do when it goes away, however that happens (a button, Escape, the agent's
// removal, the panel closing). Runs once, after the component is really gone: strict mode's trial
// unmount, which mounts the component again at once, does not count.
import { useEffect, useRef } from 'react';

export function useCleanupOnLeave(cleanup: () => void): void {
  const cleanupRef = useRef(cleanup);
  cleanupRef.current = cleanup;
  const mountedRef = useRef(false);

  useEffect(() => {
    mountedRef.current = true;
    return () => {
      mountedRef.current = false;
      queueMicrotask(() => {
        if (!mountedRef.current) cleanupRef.current();
      });
    };
  }, []);
}
