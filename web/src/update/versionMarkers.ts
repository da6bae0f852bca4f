// The page's own record of versions, in local storage: the version seen at the last start, and the
// newest release notes already shown. Storage that cannot be used counts as empty.
import { droppingThrow } from '../lib/failures';

export const PREVIOUS_VERSION_KEY = 'vorn-previous-version';
export const PREVIOUS_VERSION_SHOWN_KEY = 'vorn-previous-version-shown';

export function readStored(key: string): string | null {
  return droppingThrow(() => localStorage.getItem(key), null);
}

export function writeStored(key: string, value: string): void {
  // Nothing to do when it fails: the marker is only a courtesy.
  droppingThrow(() => localStorage.setItem(key, value));
}
