// The keyboard never falls to the page's body while the user works in a panel. Each dock panel's
// content element is the "home" of the controls inside it: when the focused control goes away or
// is disabled (a Commit button once nothing is left to commit, a list replaced while it reloads),
// or a dialog closes whose opener is gone or disabled, the focus moves to the first usable
// control of that panel, or to the panel itself.

/** The dock's element around one panel's content. */
const PANEL_HOME = '.dv-content-container';
const FOCUSABLE =
  'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"]):not([disabled])';

/** A modal dialog's panel: its controls belong to it, never to the dock panel it is drawn in. */
export const MODAL_PANEL = '[aria-modal="true"]';

export function panelHomeOf(element: Element | null): HTMLElement | null {
  if (!element || element.closest(MODAL_PANEL)) return null;
  return element.closest<HTMLElement>(PANEL_HOME);
}

/** True when the element cannot hold the keyboard focus any more. */
export function lostFocusability(element: HTMLElement): boolean {
  return !element.isConnected || element.matches(':disabled') || element.closest('[inert]') !== null;
}

export function focusIsNowhere(): boolean {
  const active = document.activeElement;
  return active === null || active === document.body;
}

/** Focuses the element when it can take the focus (a hidden one cannot); true when it took it. */
function tryFocus(element: HTMLElement): boolean {
  if (lostFocusability(element)) return false;
  element.focus();
  return document.activeElement === element;
}

/** Focuses the first usable control of the panel, else the panel itself. */
export function focusHome(home: HTMLElement | null): void {
  if (!home?.isConnected) return;
  if (Array.from(home.querySelectorAll<HTMLElement>(FOCUSABLE)).some(tryFocus)) return;
  if (!home.hasAttribute('tabindex')) home.tabIndex = -1;
  home.focus();
}

let installed = false;
let watched: HTMLElement | null = null;
let home: HTMLElement | null = null;
let lastHome: HTMLElement | null = null;
let observer: MutationObserver | null = null;
// Where the page itself put the keyboard last, for want of a place (not where the user moved it).
let fallback: Element | null = null;

/**
 * The page has just put the keyboard where it is for want of a place: given back as a menu or
 * dialog closed, or moved to its panel as the focused control went away. Until the keyboard moves
 * on, it counts as not moved by anybody (`keyboardLeftAt`).
 */
export function noteFocusFallback(): void {
  fallback = focusIsNowhere() ? null : document.activeElement;
}

function rescue(): void {
  if (!watched || !lostFocusability(watched)) return;
  const active = document.activeElement;
  if (active !== null && active !== document.body && active !== watched) return;
  const lostHome = home;
  watch(null);
  focusHome(lostHome);
  noteFocusFallback();
}

/**
 * True while nobody moved the keyboard since it was at `from`: it is still there, or nowhere, or
 * where the page put it when it lost its place (`from` gone or disabled).
 */
export function keyboardLeftAt(from: Element | null): boolean {
  const active = document.activeElement;
  return active === null || active === document.body || active === from || active === fallback;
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

/** The dock panels in the order the keyboard falls back to them: the active group's first. */
function shownPanelHomes(): HTMLElement[] {
  const active = document.querySelector<HTMLElement>(`.dv-active-group ${PANEL_HOME}`);
  const all = Array.from(document.querySelectorAll<HTMLElement>(PANEL_HOME));
  return active ? [active, ...all.filter((home) => home !== active)] : all;
}

/**
 * When the keyboard is nowhere (on the page's body), gives it to `preferred` if that can take it,
 * else to the panel used last, else to a shown panel of the dock.
 */
export function focusSomewhere(preferred: HTMLElement | null = null): void {
  if (!focusIsNowhere()) return;
  if (!(preferred?.isConnected && tryFocus(preferred))) {
    for (const candidate of [lastPanelHome(), ...shownPanelHomes()]) {
      focusHome(candidate);
      if (!focusIsNowhere()) break;
    }
  }
  noteFocusFallback();
}

/** Starts watching the focused control of the panels; once per page. */
export function keepFocusInPanels(): void {
  if (installed) return;
  installed = true;
  document.addEventListener(
    'focusin',
    (event) => {
      const target = event.target instanceof HTMLElement ? event.target : null;
      if (target !== fallback) fallback = null;
      // Focus that moves out of the panels (into a dialog, also one drawn inside a panel, or a
      // menu) stops the watch: the dialog keeps it inside and gives it back when it closes.
      watch(panelHomeOf(target) ? target : null);
    },
    true,
  );
}
