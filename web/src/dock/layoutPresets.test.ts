import { expect, it } from 'vitest';
import { readInitialLayout, resetLayoutsRecord, withSavedPreset } from './layoutPresets';

it.each<[string, unknown, string, unknown]>([
  ['nothing stored', { activePreset: 'default', presets: {} }, 'default', undefined],
  [
    'a saved preset',
    { activePreset: 'wide', presets: { wide: { name: 'wide', data: { grid: 1 } } } },
    'wide',
    { grid: 1 },
  ],
  ['active preset missing', { activePreset: 'gone', presets: { wide: { name: 'wide', data: {} } } }, 'gone', undefined],
  ['preset without data', { activePreset: 'bare', presets: { bare: { name: 'bare' } } }, 'bare', undefined],
  ['no presets member', { activePreset: 'x' }, 'x', undefined],
  ['not an object', [1, 2], 'default', undefined],
  ['null', null, 'default', undefined],
])('start with %s', (_name, record, activePreset, layout) => {
  expect(readInitialLayout(record)).toEqual({ activePreset, layout });
});

it('saving replaces one preset, keeps the others and writes only the two keys', () => {
  const stored = {
    activePreset: 'a',
    presets: { a: { name: 'a', data: 1 }, b: { name: 'b', data: 2 } },
    somethingElse: true,
  };
  expect(withSavedPreset(stored, 'a', 3)).toEqual({
    activePreset: 'a',
    presets: { a: { name: 'a', data: 3 }, b: { name: 'b', data: 2 } },
  });
  expect(withSavedPreset({ activePreset: 'default' }, 'new', 4)).toEqual({
    activePreset: 'new',
    presets: { new: { name: 'new', data: 4 } },
  });
  expect(resetLayoutsRecord()).toEqual({ presets: {}, activePreset: 'default' });
});
