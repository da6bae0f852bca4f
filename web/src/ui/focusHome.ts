// The keyboard never falls to the page's body while the user works in a panel. Each dock panel's
// content element is the "home" of the controls inside it: when the focused control goes away or
// is disabled (a Commit button once nothing is left to commit, a list replaced while it reloads),
// or a dialog closes whose opener is gone or disabled, the focus moves to the first usable
// control of that panel, or to the panel itself.

/** The dock's element around one panel's content. */
const PANEL_HOME = '.dv-content-container';
const FOCUSABLE =
  'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"]):not([disabled])';

export function panelHomeOf(element: Element | null): HTMLElement | null {
  return element?.closest<HTMLElement>(PANEL_HOME) ?? null;
}

/** True when the element cannot hold the keyboard focus any more. */
export function lostFocusability(element: HTMLElement): boolean {
  return !element.isConnected || element.matches(':disabled') || element.closest('[inert]') !== null;
}

export function focusIsNowhere(): boolean {
  const active = document.activeElement;
  return active === null || active === document.body;
}

/** Focuses the first usable control of the panel, else the panel itself. */
export function focusHome(home: HTMLElement | null): void {
  if (!home?.isConnected) return;
  const target = Array.from(home.querySelectorAll<HTMLElement>(FOCUSABLE)).find(
    (element) => !lostFocusability(element),
  );
  if (target) {
    target.focus();
    return;
  }
  if (!home.hasAttribute('tabindex')) home.tabIndex = -1;
  home.focus();
}

let installed = false;
let watched: HTMLElement | null = null;
let home: HTMLElement | null = null;
let lastHome: HTMLElement | null = null;
let observer: MutationObserver | null = null;

function rescue(): void {
  if (!watched || !lostFocusability(watched)) return;
  const active = document.activeElement;
  if (active !== null && active !== document.body && active !== watched) return;
  const lostHome = home;
  watch(null);
  focusHome(lostHome);
}

function watch(element: HTMLElement | null): void {
  observer?.disconnect();
  watched = element;
  home = panelHomeOf(element);
  if (home) lastHome = home;
  // A terminal's input is never disabled, and its panel redraws rows all the time: watching it
  // would cost a callback per frame of output. Its owner places the focus when it goes.
  if (!home || element?.closest('.xterm') || typeof MutationObserver === 'undefined') return;
  observer ??= new MutationObserver(rescue);
  observer.observe(home, { subtree: true, childList: true, attributes: true, attributeFilter: ['disabled', 'inert'] });
}

/** The panel that last held the focus (a menu or dialog opened from it holds it now). */
export function lastPanelHome(): HTMLElement | null {
  return lastHome?.isConnected ? lastHome : null;
}

/** Starts watching the focused control of the panels; once per page. */
export function keepFocusInPanels(): void {
  if (installed) return;
  installed = true;
  document.addEventListener(
    'focusin',
    (event) => {
      const target = event.target instanceof HTMLElement ? event.target : null;
      // Focus that moves out of the panels (into a dialog, a menu) stops the watch: the dialog
      // gives the focus back itself when it closes.
      watch(panelHomeOf(target) ? target : null);
    },
    true,
  );
}
