// The contrast table of the six themes, computed from the stylesheet the page ships: every text
// colour against each background it is drawn on reaches 4.5:1 (WCAG AA for ordinary text).
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { THEMES } from './theme';

const css = readFileSync(resolve(__dirname, '../styles/themes.css'), 'utf8');

function variablesOf(selector: string): Record<string, string> {
  const block = new RegExp(`${selector.replace('.', '\\.')}\\s*\\{([^}]*)\\}`).exec(css);
  if (!block) throw new Error(`no block ${selector}`);
  return Object.fromEntries(
    Array.from(block[1].matchAll(/--([a-z0-9-]+):\s*(#[0-9a-fA-F]+)\s*;/g), (m) => [m[1], m[2]]),
  );
}

function channels(hex: string): number[] {
  const digits = hex.slice(1);
  const full = digits.length === 3 ? [...digits].map((digit) => digit + digit).join('') : digits.slice(0, 6);
  return [0, 2, 4].map((at) => parseInt(full.slice(at, at + 2), 16) / 255);
}

function luminance(hex: string): number {
  const [r, g, b] = channels(hex).map((value) => (value <= 0.04045 ? value / 12.92 : ((value + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function contrast(a: string, b: string): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

// Text colour and every background the page draws it on: the window (bg-0); raised surfaces such
// as the status bar, the tab bars, dialogs and menus (bg-1); and the raised background of the
// selected, hovered or keyboard-highlighted row and of resting buttons (bg-2), where a row keeps
// its status word, its diff counts (success and error), its branch and accent marks. Hints
// (text-3) are never drawn on bg-2: a selected row draws its faint text in text-2. The last pair
// is the label of a primary button, drawn in bg-0 on the accent.
const ROWS = ['bg-0', 'bg-1', 'bg-2'];
const PAIRS: Array<[string, string[]]> = [
  ['text-0', ROWS],
  ['text-1', ROWS],
  ['text-2', ROWS],
  ['text-3', ['bg-0', 'bg-1']],
  ['accent', ROWS],
  ['working', ROWS],
  ['waiting', ROWS],
  ['error', ROWS],
  ['success', ROWS],
  ['bg-0', ['accent', 'accent-hover']],
];

const defaults = variablesOf(':root');
const table = THEMES.flatMap((theme) => {
  const colours = { ...defaults, ...(theme.id === 'vorn' ? {} : variablesOf(`.theme-${theme.id}`)) };
  return PAIRS.flatMap(([text, backgrounds]) =>
    backgrounds.map((background) => {
      const ratio = contrast(colours[text], colours[background]);
      return { theme: theme.id, text, background, ratio: ratio.toFixed(2), value: ratio };
    }),
  );
});

describe('theme contrast', () => {
  it('covers every theme and pair', () => {
    expect(table).toHaveLength(THEMES.length * PAIRS.reduce((sum, [, backgrounds]) => sum + backgrounds.length, 0));
  });

  it.each(table)('$theme: --$text on --$background is $ratio:1', ({ value }) => {
    expect(value).toBeGreaterThanOrEqual(4.5);
  });

  it.each(THEMES.map((theme) => theme.id))('%s keeps hints fainter than secondary text', (id) => {
    const colours = { ...defaults, ...(id === 'vorn' ? {} : variablesOf(`.theme-${id}`)) };
    expect(contrast(colours['text-2'], colours['bg-0'])).toBeGreaterThan(contrast(colours['text-3'], colours['bg-0']));
  });

  it("the settings swatches show each theme's colours", () => {
    for (const theme of THEMES) {
      const colours = { ...defaults, ...(theme.id === 'vorn' ? {} : variablesOf(`.theme-${theme.id}`)) };
      expect([theme.colors.bg0, theme.colors.accent, theme.colors.text0].map((c) => c.toLowerCase())).toEqual([
        colours['bg-0'],
        colours.accent,
        colours['text-0'],
      ]);
    }
  });
});
