// The user's font size: terminals take it as their font size, and the page's text grows or shrinks
// by the same proportion (styles/fontScale.css reads the root variable --font-scale, 1 at the
// default size). Applied at start from the stored preferences and at once by the settings view.
import { windowEvents } from './windowEvents';

export const DEFAULT_FONT_SIZE = 13;
export const MIN_FONT_SIZE = 8;
export const MAX_FONT_SIZE = 24;

let current = DEFAULT_FONT_SIZE;

/** A stored value as a size: whole numbers within 8..24; anything else the default. */
export function resolveFontSize(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return DEFAULT_FONT_SIZE;
  const whole = Math.round(value);
  return whole >= MIN_FONT_SIZE && whole <= MAX_FONT_SIZE ? whole : DEFAULT_FONT_SIZE;
}

export function currentFontSize(): number {
  return current;
}

/** Applies a size to the page and every open terminal; announces it when it changed. */
export function applyFontSize(value: unknown): void {
  const size = resolveFontSize(value);
  document.documentElement.style.setProperty('--font-scale', String(size / DEFAULT_FONT_SIZE));
  if (size === current) return;
  current = size;
  windowEvents.fontSizeChanged.send();
}
