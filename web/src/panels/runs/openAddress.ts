// Opens a run's detected address in the system's browser; outside the desktop program, or when
// the desktop cannot open it, in a new tab of the page's own browser.
import { isDesktopHost, openUrl } from '../../bridge/transport';

function openInTab(url: string): void {
  window.open(url, '_blank', 'noopener');
}

export function openAddress(url: string): void {
  if (!isDesktopHost()) {
    openInTab(url);
    return;
  }
  openUrl(url).catch(() => openInTab(url));
}
