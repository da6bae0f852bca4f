import { describe, expect, it } from 'vitest';
import { imageTooLargeMessage, MAX_CLIPBOARD_IMAGE_BYTES, quotePaths, shellQuote } from './pathQuoting';

describe('shellQuote', () => {
  it.each([
    ['/tmp/plain.png', `'/tmp/plain.png'`],
    ['/home/me/My Files/a b.txt', `'/home/me/My Files/a b.txt'`],
    [`/tmp/it's.txt`, `'/tmp/it'\\''s.txt'`],
    [`''`, `''\\'''\\'''`],
    ['$(rm -rf ~) `x` "y" \\z', `'$(rm -rf ~) \`x\` "y" \\z'`],
    ['', `''`],
  ])('%s', (text, quoted) => {
    expect(shellQuote(text)).toBe(quoted);
  });

  it('separates several paths by one blank', () => {
    expect(quotePaths(['/a b', `/c'd`])).toBe(`'/a b' '/c'\\''d'`);
  });
});

describe('imageTooLargeMessage', () => {
  it.each<[number, string | null]>([
    [2 * 1024 * 1024, null],
    [MAX_CLIPBOARD_IMAGE_BYTES, null],
    [MAX_CLIPBOARD_IMAGE_BYTES + 1, 'Image too large (10MB, max 10MB)'],
    [11 * 1024 * 1024, 'Image too large (11MB, max 10MB)'],
    [12_300_000, 'Image too large (12MB, max 10MB)'],
  ])('%s bytes', (bytes, message) => {
    expect(imageTooLargeMessage(bytes)).toBe(message);
  });
});
