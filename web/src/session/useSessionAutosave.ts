// Saves the session every 30 seconds while the page lives (see autosaveOnce for when it skips).
import { useEffect } from 'react';
import { AUTOSAVE_INTERVAL_MS, autosaveOnce } from './sessionSave';

export function useSessionAutosave(): void {
  useEffect(() => {
    const timer = window.setInterval(autosaveOnce, AUTOSAVE_INTERVAL_MS);
    return () => window.clearInterval(timer);
  }, []);
}
