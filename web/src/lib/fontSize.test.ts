import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { applyFontSize, currentFontSize, DEFAULT_FONT_SIZE, resolveFontSize } from './fontSize';
import { windowEvents } from './windowEvents';

const sourceRoot = resolve(__dirname, '..');

function sources(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

afterEach(() => applyFontSize(DEFAULT_FONT_SIZE));

describe('font size', () => {
  it.each([
    [18, 18],
    [8, 8],
    [24, 24],
    [13.6, 14],
    [7, DEFAULT_FONT_SIZE],
    [25, DEFAULT_FONT_SIZE],
    ['18', DEFAULT_FONT_SIZE],
    [null, DEFAULT_FONT_SIZE],
    [Number.NaN, DEFAULT_FONT_SIZE],
  ])('the stored %j is the size %d', (stored, size) => {
    expect(resolveFontSize(stored)).toBe(size);
  });

  it('sets the page scale and announces only a change', () => {
    const announced = vi.fn();
    window.addEventListener(windowEvents.fontSizeChanged.name, announced);
    applyFontSize(26);
    expect(announced).not.toHaveBeenCalled();
    applyFontSize(19.5);
    expect(currentFontSize()).toBe(20);
    expect(document.documentElement.style.getPropertyValue('--font-scale')).toBe(String(20 / 13));
    applyFontSize(20);
    expect(announced).toHaveBeenCalledTimes(1);
    window.removeEventListener(windowEvents.fontSizeChanged.name, announced);
  });

  it('every text size the page uses follows the scale', () => {
    const css = readFileSync(resolve(sourceRoot, 'styles/fontScale.css'), 'utf8');
    const scaled = new Set(
      Array.from(
        css.matchAll(/\.text-\\\[(\d+)px\\\] \{\s*font-size: calc\(\1px \* var\(--font-scale, 1\)\);/g),
        (m) => m[1],
      ),
    );
    const used = new Set(
      sources(sourceRoot).flatMap((path) =>
        Array.from(readFileSync(path, 'utf8').matchAll(/text-\[(\d+)px\]/g), (m) => m[1]),
      ),
    );
    expect(used.size).toBeGreaterThan(0);
    expect([...used].filter((size) => !scaled.has(size))).toEqual([]);
  });
});
