// At page start, the stored font size is applied (the settings view applies later changes itself).
// Unreadable preferences leave the default size.
import { useEffect } from 'react';
import { backendApi } from '../bridge/backendApi';
import { applyFontSize } from '../lib/fontSize';
import { ignoreFailure } from '../lib/failures';

export function useStoredFontSize(): void {
  useEffect(() => {
    let active = true;
    ignoreFailure(
      backendApi.getPreferences().then((preferences) => {
        if (active) applyFontSize((preferences as { fontSize?: unknown } | null)?.fontSize);
      }),
    );
    return () => {
      active = false;
    };
  }, []);
}
