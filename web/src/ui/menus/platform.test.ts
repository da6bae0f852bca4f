import { describe, expect, it } from 'vitest';
import { formatShortcutLabel } from './platform';

describe('formatShortcutLabel', () => {
  it.each([
    ['Ctrl+Shift+N', true, 'Cmd+Shift+N'],
    ['Ctrl+Shift+N', false, 'Ctrl+Shift+N'],
    ['Ctrl+]', true, 'Cmd+]'],
    ['Shift+Tab', true, 'Shift+Tab'],
  ])('%s on macOS=%s shows %s', (shortcut, mac, expected) => {
    expect(formatShortcutLabel(shortcut, mac)).toBe(expected);
  });
});
