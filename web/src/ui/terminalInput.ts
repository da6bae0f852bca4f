// What the user types and pastes, as a terminal sends it to its program: the control chords that
// xterm leaves without bytes, pastes that cannot end their own bracket, and text that comes through
// xterm's hidden input box (an input method's commit, characters the keyboard map has no key for,
// emoji) reaching the program once each, in order.

/** The page's view of the terminal that this module drives. */
export interface InputTarget {
  /** Sends text as typed input (it arrives through the terminal's data event). */
  input(data: string): void;
}

/**
 * The control character of a chord that xterm sends nothing for, or null. Ctrl+^ (Ctrl+Shift+6)
 * is the record separator, Ctrl+/ the unit separator and Ctrl+@ (Ctrl+Shift+2) the null character,
 * as terminals send them.
 */
export function controlChord(
  event: Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey'>,
): string | null {
  if (!event.ctrlKey || event.altKey || event.metaKey) return null;
  if (event.key === '^' || (event.shiftKey && event.code === 'Digit6')) return '\x1e';
  if (event.key === '@' || (event.shiftKey && event.code === 'Digit2')) return '\x00';
  if (!event.shiftKey && (event.key === '/' || event.code === 'Slash')) return '\x1f';
  return null;
}

/** ESC, and the C1 controls (CSI, OSC, DCS and the others) that 8-bit programs read as introducers. */
function isEscapeIntroducer(character: string): boolean {
  const code = character.charCodeAt(0);
  return code === 0x1b || (code >= 0x80 && code <= 0x9f);
}

/**
 * The text of a paste as it may go inside a bracketed paste: without the escape character and the
 * C1 controls, so that no `ESC [201~` in it ends the bracket early and nothing in it reads as a
 * command to the program. Outside a bracket a paste is sent as it is, as typed keys would be.
 */
export function pasteText(text: string, bracketed: boolean): string {
  if (!bracketed) return text;
  let kept = '';
  for (const character of text) if (!isEscapeIntroducer(character)) kept += character;
  return kept;
}

/**
 * Keeps the terminal's hidden input box empty and sends what the browser puts into it once. xterm
 * reads text it did not get from a key's own event (key code 229: an input method's commit, a
 * character the keyboard map has no key for, emoji) by comparing the box's contents before and
 * after, and never empties the box: with text left over from earlier input the comparison sends
 * the earlier text again, or loses the new. Here such a key is left to the browser, the text it
 * inserts is sent as it is and the box emptied at once. An input method's composition (dead keys
 * included) stays xterm's; the box is emptied once xterm has sent the composed text.
 *
 * `element` is the terminal's element (it holds the box). Answers the test for the custom key
 * handler, true for a key that xterm must leave alone, and a function that ends the watch.
 */
export function keepInputBoxEmpty(
  element: HTMLElement,
  box: HTMLTextAreaElement,
  target: InputTarget,
): { leavesKey: (event: KeyboardEvent) => boolean; dispose: () => void } {
  // From a composition's start until xterm has sent its text (xterm reads the box one turn after
  // the composition ends).
  let composing = false;
  let settleTimer: ReturnType<typeof setTimeout> | null = null;
  const empty = () => {
    if (!composing) box.value = '';
  };
  const onCompositionStart = () => {
    composing = true;
    if (settleTimer !== null) clearTimeout(settleTimer);
    settleTimer = null;
  };
  const onCompositionEnd = () => {
    // xterm's own read is queued by its listener on the box, which runs after this one: two turns.
    settleTimer = setTimeout(() => {
      settleTimer = setTimeout(() => {
        settleTimer = null;
        composing = false;
        empty();
      }, 0);
    }, 0);
  };
  // Before xterm's own listener on the box (this one is on an element around it, capturing).
  const onInput = (event: Event) => {
    const input = event as InputEvent;
    if (composing || input.isComposing || event.target !== box) return;
    if (input.inputType === 'insertText' || input.inputType === 'insertReplacementText') {
      event.stopImmediatePropagation();
      const text = input.data ?? box.value;
      box.value = '';
      if (text) target.input(text);
    } else {
      // Anything else the browser did to the box (a deletion, a line break) is no input of its own.
      box.value = '';
    }
  };
  element.addEventListener('compositionstart', onCompositionStart, true);
  element.addEventListener('compositionend', onCompositionEnd, true);
  element.addEventListener('input', onInput, true);
  return {
    leavesKey: (event) => event.type === 'keydown' && event.keyCode === 229 && !composing,
    dispose: () => {
      if (settleTimer !== null) clearTimeout(settleTimer);
      element.removeEventListener('compositionstart', onCompositionStart, true);
      element.removeEventListener('compositionend', onCompositionEnd, true);
      element.removeEventListener('input', onInput, true);
    },
  };
}
