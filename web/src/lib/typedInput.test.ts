import { describe, expect, it } from 'vitest';
import { clearTypedInput, trackTypedInput } from './typedInput';

const ENTER = '\r';
const DELETE = '\x7f';
const BACKSPACE = '\b';
const ARROW_LEFT = '\x1b[D';

// Feeds the chunks for one agent and returns what each chunk submitted.
function feed(agentId: string, chunks: string[]): Array<string | null> {
  return chunks.map((chunk) => trackTypedInput(agentId, chunk));
}

describe('trackTypedInput', () => {
  it.each<[string, string[], string | null]>([
    ['typing with a Backspace', ['a', 'b', 'c', DELETE, ENTER], 'ab'],
    ['the backspace character', ['a', 'b', BACKSPACE, '\n'], 'a'],
    ['Enter on an empty line', [ENTER], ''],
    ['an arrow key in between', ['a', ARROW_LEFT, 'b', '\t', ENTER], 'ab'],
    ['Backspace on an empty line', [DELETE, 'x', ENTER], 'x'],
    ['surrounding blanks', [' ', ' hi ', ENTER], 'hi'],
    ['a paste with carriage returns', ['typed', 'first line\rsecond line\r'], 'second line'],
    ['a blank-only paste', ['typed', '\r\n'], null],
    // The program asked for bracketed pastes: the paste is typed text, and Enter submits it.
    ['a bracketed paste', ['/review ', '\x1b[200~the login page\x1b[201~', ENTER], '/review the login page'],
    [
      'a bracketed paste of lines',
      ['\x1b[200~fix this\rand that\r\n\x1b[201~', ' please', ENTER],
      'fix this\nand that\n please',
    ],
    ['an empty bracketed paste', ['\x1b[200~\x1b[201~', ENTER], ''],
    // Backspace removes whole characters: an emoji (a surrogate pair), a family joined by
    // zero-width joiners, a flag, a letter with a combining accent.
    ['Backspace after an emoji', ['ok ', '😀', DELETE, ENTER], 'ok'],
    ['Backspace after joined emoji', ['a', '👨‍👩‍👧', DELETE, 'b', ENTER], 'ab'],
    ['Backspace after a flag', ['a', '🇩🇪', DELETE, ENTER], 'a'],
    ['Backspace after a combining accent', ['ca', 'fe\u0301', DELETE, ENTER], 'caf'],
  ])('%s', (_name, chunks, last) => {
    const agentId = `agent-${_name}`;
    const results = feed(agentId, chunks);
    expect(results.at(-1)).toBe(last);
    // Nothing before the last chunk submitted anything.
    expect(results.slice(0, -1).every((result) => result === null)).toBe(true);
  });

  it('drops what was typed before a chunk with a carriage return', () => {
    feed('p', ['abc', '\r\n']);
    expect(trackTypedInput('p', ENTER)).toBe('');
  });

  it('keeps the first 500 characters of an overlong line', () => {
    feed('long', ['x'.repeat(300), 'y'.repeat(300)]);
    expect(trackTypedInput('long', ENTER)).toBe('x'.repeat(300) + 'y'.repeat(200));
  });

  it('never keeps half a character at the limit', () => {
    feed('emoji', ['x'.repeat(499), '😀']);
    expect(trackTypedInput('emoji', ENTER)).toBe('x'.repeat(499));
  });

  it('keeps one buffer per agent and forgets a cleared one', () => {
    feed('one', ['a']);
    feed('two', ['b']);
    clearTypedInput('one');
    expect(feed('one', ['c', ENTER])).toEqual([null, 'c']);
    expect(trackTypedInput('two', ENTER)).toBe('b');
  });
});
