// The page's own record of versions, in local storage: the version seen at the last start, and the
// newest release notes already shown. Storage that cannot be used counts as empty.

export const PREVIOUS_VERSION_KEY = 'vorn-previous-version';
export const PREVIOUS_VERSION_SHOWN_KEY = 'vorn-previous-version-shown';

export function readStored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // Nothing to do: the marker is only a courtesy.
  }
}
