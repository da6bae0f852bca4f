// Keys and focus of the modal layers (dialogs, the command palette). Open modals form a stack; one
// key listener on the window, in the capture phase, serves the top one before the focused element
// and every listener below the window sees the key: one Escape closes only the top modal, and Tab
// stays inside its panel. When a modal goes, the focus goes back where it was before it opened.
import { useLayoutEffect, useRef, type RefObject } from 'react';
import {
  focusHome,
  focusIsNowhere,
  keepFocusInPanels,
  lastPanelHome,
  lostFocusability,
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
  if (event.key !== 'Tab' || !panel) return;
  const focusable = focusableIn(panel);
  const active = document.activeElement;
  if (focusable.length === 0) {
    event.preventDefault();
    return;
  }
  const first = focusable[0];
  const last = focusable[focusable.length - 1];
  const inside = active instanceof Node && panel.contains(active);
  if (!inside) {
    event.preventDefault();
    (event.shiftKey ? last : first).focus();
  } else if (!event.shiftKey && active === last) {
    event.preventDefault();
    first.focus();
  } else if (event.shiftKey && active === first) {
    event.preventDefault();
    last.focus();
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
  if (stack.length === 0) window.addEventListener('keydown', onKeyDown, true);
  stack.push(modal);
}

function pop(modal: Modal): void {
  const index = stack.indexOf(modal);
  if (index < 0) return;
  stack.splice(index, 1);
  if (stack.length === 0) window.removeEventListener('keydown', onKeyDown, true);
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
}
