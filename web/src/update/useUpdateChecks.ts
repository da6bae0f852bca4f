// The root's side of the update flow: the `autoCheckUpdates` preference, read once at start, and
// the menu's "Check for Updates", which checks whatever the preference says.
import { useEffect, useState } from 'react';
import { backendApi } from '../bridge/backendApi';
import { windowEvents } from '../lib/windowEvents';

/** Null until read; on unless the preferences say false, also when they cannot be read. */
export function useAutoCheckPreference(): boolean | null {
  const [autoCheck, setAutoCheck] = useState<boolean | null>(null);
  useEffect(() => {
    let active = true;
    backendApi.getPreferences().then(
      (preferences) => {
        if (active) setAutoCheck((preferences as { autoCheckUpdates?: unknown } | null)?.autoCheckUpdates !== false);
      },
      () => {
        if (active) setAutoCheck(true);
      },
    );
    return () => {
      active = false;
    };
  }, []);
  return autoCheck;
}

/** Runs `performCheck` on every "vorn:check-for-updates". */
export function useCheckForUpdatesEvent(performCheck: () => Promise<void>): void {
  useEffect(() => {
    return windowEvents.checkForUpdates.listen(() => void performCheck());
  }, [performCheck]);
}
