import { describe, expect, it } from 'vitest';
import { computeMenuPosition, initialMenuPosition } from './useMenuPosition';

const viewport = { width: 800, height: 600 };
const rect = (left: number, top: number, width: number, height: number) => ({
  left,
  top,
  width,
  height,
  right: left + width,
  bottom: top + height,
});

describe('initialMenuPosition', () => {
  it.each([
    ['cursor at a point', { x: 10, y: 20 }, 'cursor', { top: 20, left: 10 }],
    ['below a rectangle', rect(30, 40, 50, 20), 'below', { top: 60, left: 30 }],
    ['right of a rectangle', rect(30, 40, 50, 20), 'right', { top: 40, left: 80 }],
    ['cursor with a rectangle', rect(30, 40, 50, 20), 'cursor', { top: 0, left: 0 }],
    ['below a point', { x: 10, y: 20 }, 'below', { top: 0, left: 0 }],
  ] as const)('%s', (_, anchor, placement, expected) => {
    expect(initialMenuPosition(anchor, placement)).toEqual(expected);
  });
});

describe('computeMenuPosition', () => {
  it.each([
    // A context menu 10 px from the right edge ends 4 px inside the window.
    [
      'cursor near the right edge',
      { x: 790, y: 100 },
      'cursor',
      'start',
      { width: 200, height: 100 },
      { top: 100, left: 596 },
    ],
    ['cursor that fits', { x: 100, y: 100 }, 'cursor', 'start', { width: 200, height: 100 }, { top: 100, left: 100 }],
    // Taller than the window less 72 px: moved up to 68 px from the top when opened at 300 px...
    ['tall menu opened low', { x: 10, y: 300 }, 'cursor', 'start', { width: 200, height: 2000 }, { top: 68, left: 10 }],
    // ...but left where it is when opened at 50 px, since its shown height then fits.
    ['tall menu opened high', { x: 10, y: 50 }, 'cursor', 'start', { width: 200, height: 2000 }, { top: 50, left: 10 }],
    [
      'short menu near the bottom',
      { x: 10, y: 580 },
      'cursor',
      'start',
      { width: 200, height: 100 },
      { top: 496, left: 10 },
    ],
    // A submenu that would cross the right edge ends on the parent's right edge.
    [
      'submenu past the right edge',
      rect(700, 100, 0, 26),
      'right',
      'start',
      { width: 200, height: 100 },
      { top: 100, left: 500 },
    ],
    [
      'dropdown past the right edge',
      rect(700, 10, 60, 20),
      'below',
      'start',
      { width: 200, height: 100 },
      { top: 30, left: 560 },
    ],
    [
      'end-aligned dropdown',
      rect(300, 10, 60, 20),
      'below',
      'end',
      { width: 220, height: 100 },
      { top: 30, left: 140 },
    ],
    [
      'end-aligned near the left edge',
      rect(0, 10, 60, 20),
      'below',
      'end',
      { width: 220, height: 100 },
      { top: 30, left: 4 },
    ],
    ['point at the corner', { x: 0, y: 0 }, 'cursor', 'start', { width: 200, height: 100 }, { top: 4, left: 4 }],
  ] as const)('%s', (_, anchor, placement, align, size, expected) => {
    expect(computeMenuPosition(anchor, placement, align, size, viewport)).toEqual(expected);
  });
});
