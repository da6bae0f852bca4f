// xterm gives every opened terminal style sheets of its own, scoped to that terminal: its colours
// (about 800 rules, the 256 palette colours among them), its font and its cursor. Every agent's
// conversation terminal is kept, so with fifty agents the page holds some forty thousand such
// rules, and any later change of any style sheet in the page (a terminal opened, the font size)
// makes WebKit rebuild its rule set from all of them: about 2 ms per kept terminal, a hundred
// milliseconds and more in one turn with fifty agents. The kept terminals all draw with the same
// theme and font, so their own style elements stay out of the page (xterm keeps writing into them)
// and one copy, scoped to a class they all carry instead of each terminal's own, stands in the
// head: it changes only when the theme or the font does.

/** The class every terminal that shares the style sheet carries. */
export const SHARED_STYLES_CLASS = 'xterm-shared-styles';

// xterm scopes a terminal's rules by a class of its own, and names its cursor animations after it.
const OWN_CLASS = /\.xterm-dom-renderer-owner-\d+(?![\w-])/g;
const OWN_ANIMATION = /\b(blink_(?:underline|bar|block))_\d+\b/g;

let shared: HTMLStyleElement | null = null;

/** A terminal's own rules, scoped to every terminal that shares them. */
export function sharedRules(text: string): string {
  return text.replace(OWN_CLASS, `.${SHARED_STYLES_CLASS}`).replace(OWN_ANIMATION, '$1_shared');
}

/** The shared style element's text (tests). */
export function sharedStyleText(): string | null {
  return shared?.isConnected ? shared.textContent : null;
}

/**
 * Takes the style elements xterm made inside the opened terminal's element out of the page and lets
 * the terminal draw with the shared copy. Returns the function that brings the shared copy in step
 * with them, to be called after the terminal's theme or font changed (a change xterm writes into
 * its own elements).
 */
export function shareStyles(element: HTMLElement | undefined): () => void {
  if (!element) return () => undefined;
  const own = [...element.querySelectorAll('style')];
  for (const style of own) style.remove();
  element.classList.add(SHARED_STYLES_CLASS);
  const sync = () => {
    const text = own.map((style) => sharedRules(style.textContent ?? '')).join('\n');
    if (!shared?.isConnected) {
      shared = document.createElement('style');
      document.head.appendChild(shared);
    }
    if (shared.textContent !== text) shared.textContent = text;
  };
  sync();
  return sync;
}
