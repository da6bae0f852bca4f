// The platform's modifier key: menus write every shortcut with "Ctrl", and macOS shows "Cmd".

function detectMac(): boolean {
  if (typeof navigator === 'undefined') return false;
  return (navigator.platform ?? '').toUpperCase().includes('MAC');
}

/** Decided once when the page loads. */
export const isMac: boolean = detectMac();

export const modKeyLabel: string = isMac ? 'Cmd' : 'Ctrl';

/** The shortcut text as shown: on macOS every "Ctrl+" becomes "Cmd+". */
export function formatShortcutLabel(shortcut: string, mac: boolean = isMac): string {
  return mac ? shortcut.replaceAll('Ctrl+', 'Cmd+') : shortcut;
}
