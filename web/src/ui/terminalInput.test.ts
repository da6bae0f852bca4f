import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { controlChord, pasteText } from './terminalInput';
import { createTerminal, type TerminalInstance } from './terminalInstance';
import { loadTerminalModules, type TerminalModules } from './terminalModules';

describe('control chords', () => {
  const key = (key: string, code: string, shift = false, alt = false) => ({
    key,
    code,
    ctrlKey: true,
    shiftKey: shift,
    altKey: alt,
    metaKey: false,
  });
  it.each([
    ['Ctrl+^ (Ctrl+Shift+6)', key('^', 'Digit6', true), '\x1e'],
    ['Ctrl+Shift+6 on a layout whose Shift+6 is no caret', key('&', 'Digit6', true), '\x1e'],
    ['Ctrl+/', key('/', 'Slash'), '\x1f'],
    // Left to xterm (which sends their characters) or to the frame.
    ['Ctrl+6', key('6', 'Digit6'), null],
    ['Ctrl+2 (the frame selects the second agent)', key('2', 'Digit2'), null],
    ["Ctrl+Shift+2 (the frame's Source Control)", key('@', 'Digit2', true), null],
    ['Ctrl+? (Ctrl+Shift+/)', key('?', 'Slash', true), null],
    ['Ctrl+Alt+/', key('/', 'Slash', false, true), null],
    ['Ctrl+A', key('a', 'KeyA'), null],
  ])('%s', (_, event, expected) => {
    expect(controlChord(event)).toBe(expected);
  });
  it('needs Ctrl', () => {
    expect(controlChord({ ...key('^', 'Digit6', true), ctrlKey: false })).toBeNull();
  });
});

describe('pastes', () => {
  it('inside a bracket lose every escape introducer, so they cannot end the bracket', () => {
    expect(pasteText('echo one\x1b[201~\recho two\x9b201~ \x1b]0;t\x07 done', true)).toBe(
      'echo one[201~\recho two201~ ]0;t\x07 done',
    );
  });
  it('outside a bracket go as they are', () => {
    expect(pasteText('a\x1b[201~b', false)).toBe('a\x1b[201~b');
  });
});

// The real xterm, opened in the test document: what its hidden input box brings reaches the data
// listeners once, whatever the box held before.
describe('text through the input box', { timeout: 30_000 }, () => {
  let modules: TerminalModules;
  let terminal: TerminalInstance | null = null;
  beforeAll(async () => {
    HTMLCanvasElement.prototype.getContext = (() => null) as typeof HTMLCanvasElement.prototype.getContext;
    window.matchMedia ??= ((query: string) => ({
      matches: false,
      media: query,
      addListener: () => undefined,
      removeListener: () => undefined,
      addEventListener: () => undefined,
      removeEventListener: () => undefined,
    })) as unknown as typeof window.matchMedia;
    modules = await loadTerminalModules();
  });
  afterEach(() => {
    terminal?.dispose();
    terminal = null;
    document.body.replaceChildren();
  });

  const open = () => {
    const element = document.createElement('div');
    document.body.appendChild(element);
    terminal = createTerminal(modules, { cols: 40, rows: 5 });
    terminal.attach(element);
    const sent: string[] = [];
    terminal.onData((data) => sent.push(data));
    const box = element.querySelector('textarea');
    if (!box) throw new Error('no input box');
    return { box, sent };
  };
  const turn = () => new Promise((resolve) => setTimeout(resolve, 5));
  // The events WebKitGTK dispatches for a key, recorded in the real window. The browser inserts a
  // key's text into the box unless its keydown or keypress was cancelled (xterm cancels keys it
  // sends on keydown; it sends the others on keypress without cancelling it).
  const insert = (box: HTMLTextAreaElement, text: string, inputType: string, isComposing: boolean) => {
    box.value += text;
    box.dispatchEvent(new InputEvent('input', { inputType, data: text, isComposing, bubbles: true, composed: true }));
  };
  const keyEvent = (type: string, init: KeyboardEventInit) =>
    new KeyboardEvent(type, { bubbles: true, cancelable: true, composed: true, ...init });
  /** A key xterm reads from the key's own events: `code` is 0 for characters no key code names. */
  const press = async (box: HTMLTextAreaElement, text: string, code: number) => {
    if (box.dispatchEvent(keyEvent('keydown', { key: text, keyCode: code }))) {
      const charCode = text.codePointAt(0) ?? 0;
      if (box.dispatchEvent(keyEvent('keypress', { key: text, keyCode: charCode, charCode }))) {
        insert(box, text, 'insertText', false);
      }
    }
    box.dispatchEvent(keyEvent('keyup', { key: text, keyCode: code }));
    await turn();
  };
  /** A key whose text the input method commits (key code 229): emoji, for one. */
  const commit = async (box: HTMLTextAreaElement, text: string) => {
    box.dispatchEvent(keyEvent('keydown', { key: 'Unidentified', keyCode: 229 }));
    insert(box, text, 'insertFromComposition', true);
    box.dispatchEvent(new CompositionEvent('compositionend', { data: text, bubbles: true, composed: true }));
    box.dispatchEvent(keyEvent('keyup', { key: text, keyCode: 0 }));
    await turn();
  };
  /** A dead key, then the key it composes with. */
  const compose = async (box: HTMLTextAreaElement, accent: string, text: string) => {
    box.dispatchEvent(keyEvent('keydown', { key: 'Unidentified', keyCode: 229 }));
    box.dispatchEvent(new CompositionEvent('compositionstart', { data: '', bubbles: true }));
    box.dispatchEvent(new CompositionEvent('compositionupdate', { data: accent, bubbles: true }));
    insert(box, accent, 'insertCompositionText', true);
    box.dispatchEvent(keyEvent('keyup', { key: 'Dead', keyCode: 0, isComposing: true }));
    await turn();
    box.dispatchEvent(keyEvent('keydown', { key: 'Unidentified', keyCode: 229, isComposing: true }));
    box.value = box.value.slice(0, -accent.length);
    box.dispatchEvent(
      new InputEvent('input', { inputType: 'deleteCompositionText', isComposing: true, bubbles: true }),
    );
    box.dispatchEvent(new CompositionEvent('compositionend', { data: '', bubbles: true }));
    insert(box, text, 'insertFromComposition', true);
    box.dispatchEvent(new CompositionEvent('compositionend', { data: text, bubbles: true }));
    box.dispatchEvent(keyEvent('keyup', { key: 'e', keyCode: 69 }));
    await turn();
    await turn();
  };

  it('sends each key once, in order: keys xterm reads, and emoji after non-ASCII text', async () => {
    const { box, sent } = open();
    await press(box, 'a', 65);
    await press(box, 'H', 72);
    await press(box, ' ', 32);
    for (const text of ['\u00fc', '\u20ac', '\u2014', '\u4e2d', '\ud55c', '\u2764']) await press(box, text, 0);
    await commit(box, '\u{1f600}');
    await press(box, 'F', 70);
    await commit(box, '\u{1f389}');
    await commit(box, '\u2705\u{1f680}');
    expect(sent.join('')).toBe('aH \u00fc\u20ac\u2014\u4e2d\ud55c\u2764\u{1f600}F\u{1f389}\u2705\u{1f680}');
    expect(box.value).toBe('');
  });

  it("sends a dead key's composition once, and the box is empty after it", async () => {
    const { box, sent } = open();
    await press(box, 'H', 72);
    await compose(box, '\u00b4', '\u00e9');
    await commit(box, '\u{1f680}');
    await press(box, 'x', 88);
    expect(sent.join('')).toBe('H\u00e9\u{1f680}x');
    expect(box.value).toBe('');
  });
});
