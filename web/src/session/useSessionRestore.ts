// Restores the last session once when the page starts (see sessionRestore.ts).
import { useEffect } from 'react';
import { runSessionRestore } from './sessionRestore';

export function useSessionRestore(): void {
  useEffect(() => {
    let active = true;
    void runSessionRestore(() => active);
    return () => {
      active = false;
    };
  }, []);
}
