// Restores the last session once when the page starts (see sessionRestore.ts).
import { useEffect } from 'react';
import { onPageFileSetAside } from '../bridge/pageFileRead';
import { showToast } from '../stores/toastStore';
import { runSessionRestore } from './sessionRestore';

export function useSessionRestore(): void {
  useEffect(() => {
    let active = true;
    // Preferences or layouts the core had to set aside are reported, whoever read them.
    onPageFileSetAside((text) => showToast(text, 'error', 10_000));
    void runSessionRestore(() => active);
    return () => {
      active = false;
      onPageFileSetAside(null);
    };
  }, []);
}
