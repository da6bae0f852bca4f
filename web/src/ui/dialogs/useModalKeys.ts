// Keys and focus of the modal layers (dialogs, the command palette). Open modals form a stack; one
// key listener on the window, in the capture phase, serves the top one before the focused element
// and every listener below the window sees the key: one Escape closes only the top modal, and Tab
// stays inside its panel. The keyboard never acts behind the top modal: it takes the focus when it
// opens, and focus that leaves it (a clicked button that disables itself, a part that goes away, a
// panel behind that grabs it) comes back. When a modal goes, the focus goes back where it was
// before it opened.
import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';
import {
  focusHome,
  focusIsNowhere,
  focusSomewhere,
  noteFocusFallback,
  keepFocusInPanels,
  lastPanelHome,
  lostFocusability,
  MODAL_PANEL,
  panelHomeOf,
} from '../focusHome';

const FOCUSABLE =
  'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"]):not([disabled])';
// Pop-ups a modal may open (a select's list, a menu) are placed at the end of the document, outside
// its panel; while one has the focus, its own keys come first.
const POPUP = '[role="menu"], [role="listbox"]';

interface Modal {
  escape: () => void;
  panel: RefObject<HTMLElement | null> | undefined;
  returnFocus: HTMLElement | null;
  /** The panel the modal came from, which takes the focus when `returnFocus` cannot. */
  home: HTMLElement | null;
}

const stack: Modal[] = [];
// The element a modal that just closed gives the focus back to; a modal that opens in the same
// moment (the next question of the dialog queue) gives it back in its turn.
let handedBack: HTMLElement | null = null;
let handedBackHome: HTMLElement | null = null;

function focusableIn(panel: HTMLElement): HTMLElement[] {
  return Array.from(panel.querySelectorAll<HTMLElement>(FOCUSABLE));
}

function inOwnPopup(panel: HTMLElement | null | undefined): boolean {
  const active = document.activeElement;
  const popup = active instanceof Element ? active.closest(POPUP) : null;
  return popup !== null && !(panel?.contains(popup) ?? false);
}

/** The first control of the panel that takes the focus, else the panel itself. */
function focusFirstIn(panel: HTMLElement): void {
  if (focusableIn(panel).some((element) => (element.focus(), document.activeElement === element))) return;
  focusPanelItself(panel);
}

/** The panel itself holds the focus: keys reach the modal and act on none of its controls. */
function focusPanelItself(panel: HTMLElement): void {
  if (!panel.hasAttribute('tabindex')) panel.tabIndex = -1;
  panel.focus();
}

/** Where keys may act: the top panel, its own pop-up, or a modal just opening above it. */
function mayAct(element: Element | null, panel: HTMLElement): boolean {
  if (element === null || element === document.body || !(element instanceof HTMLElement)) return false;
  if (panel.contains(element)) return !lostFocusability(element);
  const popup = element.closest(POPUP);
  if (popup !== null) return true;
  const modal = element.closest(MODAL_PANEL);
  return modal !== null && !stack.some((entry) => entry.panel?.current === modal);
}

/** Focus that may stay where it is. */
function focusMayStay(panel: HTMLElement): boolean {
  return mayAct(document.activeElement, panel);
}

// The control of the top panel that had the focus last; when it is disabled or goes away, the
// panel itself keeps the focus (Enter then does nothing), and the control gets it back once it
// can take it again (a Commit button after a failed commit).
let lostControl: HTMLElement | null = null;
let guardedPanel: HTMLElement | null = null;
let panelObserver: MutationObserver | null = null;

function guardFocus(): void {
  const panel = stack[stack.length - 1]?.panel?.current;
  if (!panel?.isConnected) return;
  const active = document.activeElement;
  if (active === panel && lostControl?.isConnected && panel.contains(lostControl) && !lostFocusability(lostControl)) {
    const control = lostControl;
    lostControl = null;
    control.focus();
    return;
  }
  if (active === panel || focusMayStay(panel)) return;
  const lostInside =
    active instanceof HTMLElement && panel.contains(active) ? active : focusIsNowhere() ? lostControl : null;
  if (lostInside) {
    lostControl = lostInside;
    focusPanelItself(panel);
  } else {
    focusFirstIn(panel);
  }
}

function onFocusIn(event: FocusEvent): void {
  const panel = stack[stack.length - 1]?.panel?.current;
  if (panel && event.target instanceof HTMLElement && panel.contains(event.target) && event.target !== panel) {
    lostControl = event.target;
  }
  // After the event: a control that disables itself in its own click handler has the focus now.
  queueMicrotask(guardFocus);
}

/** Watches the top panel's controls: one that loses the focus by being disabled or removed. */
function guardTop(): void {
  const panel = stack[stack.length - 1]?.panel?.current ?? null;
  if (panel === guardedPanel) return;
  panelObserver?.disconnect();
  guardedPanel = panel;
  lostControl = null;
  if (!panel || typeof MutationObserver === 'undefined') return;
  panelObserver ??= new MutationObserver(guardFocus);
  panelObserver.observe(panel, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeFilter: ['disabled', 'inert'],
  });
}

/** Enter and Space act on the focused control; one outside the top panel is behind the backdrop. */
function keyBehindModal(event: KeyboardEvent, panel: HTMLElement): boolean {
  if (event.key !== 'Enter' && event.key !== ' ') return false;
  const target = event.target;
  return target instanceof HTMLElement && target !== document.body && !mayAct(target, panel);
}

function onKeyDown(event: KeyboardEvent): void {
  const top = stack[stack.length - 1];
  if (!top) return;
  const panel = top.panel?.current;
  if (inOwnPopup(panel)) return;
  if (event.key === 'Escape') {
    event.stopPropagation();
    event.preventDefault();
    top.escape();
    return;
  }
  if (panel && keyBehindModal(event, panel)) {
    event.stopPropagation();
    event.preventDefault();
    focusFirstIn(panel);
    return;
  }
  // WebKit may name a shifted Tab "Unidentified"; its code still says Tab.
  if ((event.key !== 'Tab' && event.code !== 'Tab') || !panel) return;
  // The move is made here in both directions, never left to the browser, which after a click on a
  // control may leave a shifted Tab where it is.
  event.preventDefault();
  const focusable = focusableIn(panel).filter((element) => !lostFocusability(element));
  if (focusable.length === 0) return;
  const active = document.activeElement;
  const at = active instanceof HTMLElement && active !== panel ? focusable.indexOf(active) : -1;
  const step = event.shiftKey ? -1 : 1;
  const start = at < 0 ? (event.shiftKey ? 0 : focusable.length - 1) : at;
  // A control that is not drawn does not take the focus: the one after it does.
  const count = focusable.length;
  for (let moved = 1; moved <= count; moved += 1) {
    const next = focusable[(((start + step * moved) % count) + count) % count];
    next.focus();
    if (document.activeElement === next) return;
  }
}

// The element that had the focus before the one that has it now. A modal whose field takes the
// focus as it appears (autoFocus) has it already when it registers; the focus was then here.
let focusedBefore: HTMLElement | null = null;
let focusedNow: HTMLElement | null = null;
let following = false;

function followFocus(): void {
  if (following) return;
  following = true;
  document.addEventListener(
    'focusin',
    (event) => {
      if (event.target === focusedNow || !(event.target instanceof HTMLElement)) return;
      focusedBefore = focusedNow;
      focusedNow = event.target;
    },
    true,
  );
}

/** Where the focus goes back to when a modal with this panel closes. */
function focusBefore(panel: HTMLElement | null | undefined): HTMLElement | null {
  const active = document.activeElement;
  const usable = (element: Element | null): element is HTMLElement =>
    element instanceof HTMLElement && element !== document.body && element.isConnected;
  if (usable(active) && !(panel?.contains(active) ?? false)) return active;
  if (usable(active) && usable(focusedBefore) && !(panel?.contains(focusedBefore) ?? false)) return focusedBefore;
  return handedBack;
}

function push(modal: Modal): void {
  if (stack.length === 0) {
    window.addEventListener('keydown', onKeyDown, true);
    document.addEventListener('focusin', onFocusIn, true);
  }
  stack.push(modal);
  guardTop();
}

function pop(modal: Modal): void {
  const index = stack.indexOf(modal);
  if (index < 0) return;
  stack.splice(index, 1);
  if (stack.length === 0) {
    window.removeEventListener('keydown', onKeyDown, true);
    document.removeEventListener('focusin', onFocusIn, true);
  }
  guardTop();
  handedBack = modal.returnFocus;
  handedBackHome = modal.home;
  // After the panel has left the document: its focus then fell to the body. An opener that went
  // away or was disabled meanwhile hands the focus to the panel it was in.
  queueMicrotask(() => {
    const target = handedBack;
    const home = handedBackHome;
    handedBack = null;
    handedBackHome = null;
    if (!focusIsNowhere()) return;
    if (target && !lostFocusability(target)) target.focus();
    if (focusIsNowhere()) focusHome(home);
    focusSomewhere();
    noteFocusFallback();
  });
}

/**
 * Makes the caller a modal layer while `open`: Escape calls `onEscape` (only for the top modal),
 * Tab stays inside `panel`, and the focus returns to where it was when the modal closes.
 */
export function useModalKeys(onEscape: () => void, panel?: RefObject<HTMLElement | null>, open = true): void {
  // The latest handler is read through a ref so the layer stays the same while open.
  const escapeRef = useRef(onEscape);
  escapeRef.current = onEscape;

  // A layout effect, so the focus is noted before the modal's own effects move it into the panel.
  useLayoutEffect(() => {
    followFocus();
    keepFocusInPanels();
    if (!open) return undefined;
    const returnFocus = focusBefore(panel?.current);
    // A modal opened from another one (its next question) inherits the first one's panel; one
    // opened from a menu belongs to the panel the menu was opened from.
    const home =
      panelHomeOf(returnFocus) ??
      (returnFocus !== null && returnFocus === handedBack ? handedBackHome : lastPanelHome());
    const modal: Modal = { escape: () => escapeRef.current(), panel, returnFocus, home };
    push(modal);
    return () => pop(modal);
  }, [open, panel]);

  // Once the modal's own effects have placed the focus (its OK button, its field), a modal that
  // placed it nowhere inside (one still generating its text, an about box) takes it on its first
  // control, so that no key acts on the panel behind.
  useEffect(() => {
    if (!open) return;
    queueMicrotask(() => {
      const current = panel?.current;
      if (current?.isConnected && stack[stack.length - 1]?.panel === panel && !focusMayStay(current)) {
        focusFirstIn(current);
      }
    });
  }, [open, panel]);
}
