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
 * is the record separator and Ctrl+/ the unit separator, as terminals send them. Ctrl+Shift+2 stays
 * the frame's (Source Control); the null character is Ctrl+Space, which xterm sends itself.
 */
export function controlChord(
  event: Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey'>,
): string | null {
  if (!event.ctrlKey || event.altKey || event.metaKey) return null;
  if (event.key === '^' || (event.shiftKey && event.code === 'Digit6')) return '\x1e';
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
 * Keeps the terminal's hidden input box empty and brings the text of keys that xterm cannot read
 * to the program once. WebKitGTK hands a key whose text its input method commits in more than one
 * code unit (emoji, an input method's commit outside a composition) to the page as key code 229,
 * then inserts the text into the box and ends a composition that never started. xterm reads such a
 * key by comparing the box's contents before and after, and once more at that composition's end from
 * where its last real composition began: with text left in the box by earlier keys (the browser
 * inserts the text of every key that xterm sends on its keypress) the program got the earlier text
 * again. Here such a key is left to the browser and the text it inserts is sent as it is; every other
 * key stays xterm's (it sends each one itself, and the text the browser inserts after it is no input
 * of its own). An input method's composition (dead keys included) stays xterm's. The box is emptied
 * after each input, and after a composition once xterm has sent its text.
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
  // The last key pressed is one whose text the browser brings (left to it, not to xterm).
  let left = false;
  let settleTimer: ReturnType<typeof setTimeout> | null = null;
  const onKeyDown = (event: Event) => {
    const key = event as KeyboardEvent;
    left = event.target === box && key.keyCode === 229 && !composing && !key.isComposing;
  };
  const onCompositionStart = () => {
    composing = true;
    left = false;
    if (settleTimer !== null) clearTimeout(settleTimer);
    settleTimer = null;
  };
  const onCompositionEnd = (event: Event) => {
    if (!composing) {
      // The end of a left key's commit, whose text is sent already: xterm would send the box's
      // contents from where an earlier composition began.
      if (event.target === box) event.stopImmediatePropagation();
      return;
    }
    // xterm's own read is queued by its listener on the box, which runs after this one: two turns.
    if (settleTimer !== null) clearTimeout(settleTimer);
    settleTimer = setTimeout(() => {
      settleTimer = setTimeout(() => {
        settleTimer = null;
        composing = false;
        box.value = '';
      }, 0);
    }, 0);
  };
  // Before xterm's own listener on the box (this one is on an element around it, capturing).
  const onInput = (event: Event) => {
    if (composing || event.target !== box) return;
    const input = event as InputEvent;
    if (left && input.data) {
      left = false;
      event.stopImmediatePropagation();
      target.input(input.data);
    }
    // xterm reads the event's own text, never the box's: the box can be emptied before it looks.
    box.value = '';
  };
  const listeners: [string, (event: Event) => void][] = [
    ['keydown', onKeyDown],
    ['compositionstart', onCompositionStart],
    ['compositionend', onCompositionEnd],
    ['input', onInput],
  ];
  for (const [type, listener] of listeners) element.addEventListener(type, listener, true);
  return {
    leavesKey: (event) => event.type === 'keydown' && left,
    dispose: () => {
      if (settleTimer !== null) clearTimeout(settleTimer);
      for (const [type, listener] of listeners) element.removeEventListener(type, listener, true);
    },
  };
}
