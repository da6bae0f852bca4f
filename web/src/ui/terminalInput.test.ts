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
    ['Ctrl+@ (Ctrl+Shift+2)', key('@', 'Digit2', true), '\x00'],
    ['Ctrl+Shift+2 on a layout whose Shift+2 is a quote', key('"', 'Digit2', true), '\x00'],
    // Left to xterm (which sends their characters) or to the frame.
    ['Ctrl+6', key('6', 'Digit6'), null],
    ['Ctrl+2 (the frame selects the second agent)', key('2', 'Digit2'), null],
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
  /** A key whose text the browser inserts itself (key code 229), as WebKitGTK's input method does. */
  const typeThroughBox = async (box: HTMLTextAreaElement, text: string) => {
    box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Process', keyCode: 229, bubbles: true, composed: true }));
    box.value += text;
    box.dispatchEvent(new InputEvent('input', { inputType: 'insertText', data: text, bubbles: true, composed: true }));
    box.dispatchEvent(new KeyboardEvent('keyup', { key: text, keyCode: 229, bubbles: true, composed: true }));
    await turn();
  };

  it('sends each text once, in order, and leaves the box empty', async () => {
    const { box, sent } = open();
    const texts = [
      'H',
      ' ',
      '\u00fc',
      ' ',
      '\u20ac',
      '\u00b0',
      '\u2014',
      '\u00df',
      '\u4e2d',
      '\ud55c',
      '\u2764',
      '\u{1f600}',
      '\u{1f389}',
    ];
    for (const text of texts) await typeThroughBox(box, text);
    expect(sent.join('')).toBe(texts.join(''));
    expect(box.value).toBe('');
  });

  it('sends a composition once, and the box is empty after it', async () => {
    const { box, sent } = open();
    await typeThroughBox(box, 'a');
    box.dispatchEvent(new CompositionEvent('compositionstart', { data: '' }));
    box.value += '\u00b4';
    box.dispatchEvent(new CompositionEvent('compositionupdate', { data: '\u00b4' }));
    box.dispatchEvent(
      new InputEvent('input', { inputType: 'insertCompositionText', data: '\u00b4', isComposing: true }),
    );
    box.value = box.value.slice(0, -1) + '\u00e9';
    box.dispatchEvent(new CompositionEvent('compositionend', { data: '\u00e9' }));
    await turn();
    await turn();
    await typeThroughBox(box, '\u{1f680}');
    expect(sent.join('')).toBe('a\u00e9\u{1f680}');
    expect(box.value).toBe('');
  });
});
