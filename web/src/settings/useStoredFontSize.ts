// At page start, the stored font size is applied (the settings view applies later changes itself).
// Unreadable preferences leave the default size.
import { useEffect } from 'react';
import { backendApi } from '../bridge/backendApi';
import { applyFontSize } from '../lib/fontSize';

export function useStoredFontSize(): void {
  useEffect(() => {
    let active = true;
    backendApi.getPreferences().then(
      (preferences) => {
        if (active) applyFontSize((preferences as { fontSize?: unknown } | null)?.fontSize);
      },
      () => undefined,
    );
    return () => {
      active = false;
    };
  }, []);
}
