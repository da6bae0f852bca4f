// How the settings view writes preferences. Each change reads the stored preferences again and
// changes only its own key, so keys written elsewhere meanwhile (a recent workspace) survive, and
// preferences that could not be read are never replaced by defaults. Saves run one after the
// other in the order made, so fast typing cannot end with an older value on disk.
import { backendApi } from '../bridge/backendApi';
import { droppingFailure } from '../lib/failures';
import type { Preferences } from '../types/records';
import { withSetting, type SettingDefinition } from './settingsModel';

let queue: Promise<unknown> = Promise.resolve();

function inOrder(work: () => Promise<void>): Promise<void> {
  const run = queue.then(work);
  queue = droppingFailure(run);
  return run;
}

/** Rejects with the failure text when the preferences cannot be read or written. */
export function saveSetting(path: SettingDefinition['path'], value: unknown): Promise<void> {
  return inOrder(async () => {
    const stored = await backendApi.getPreferences();
    await backendApi.savePreferences(withSetting(stored, path, value));
  });
}

/** Writes the whole object (the view's reset). */
export function saveAllPreferences(preferences: Preferences): Promise<void> {
  return inOrder(async () => {
    await backendApi.savePreferences(preferences);
  });
}
