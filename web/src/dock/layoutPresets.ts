// The layouts record kept in layouts.json and the root's two flows over it: saving the current
// dock as a named preset and resetting to the default layout. The dock's own snapshot is opaque
// here; it is stored as the library produced it and handed back unchanged.
import type { LayoutPreset, LayoutsRecord } from '@/types/records';

export type SavedLayouts = LayoutsRecord;
export type { LayoutPreset };

export const DEFAULT_PRESET_NAME = 'default';

export const SAVE_FAILED_TEXT = 'Could not save — try again';
export const RESET_UNSAVED_TEXT = 'Layout reset but could not save — may recur on restart';

/** The record written by a reset: no presets, the built-in layout at the next start. */
export function resetLayoutsRecord(): SavedLayouts {
  return { presets: {}, activePreset: DEFAULT_PRESET_NAME };
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The stored presets, or an empty object when the record has none. */
export function presetsOf(record: unknown): Record<string, LayoutPreset> {
  return isObject(record) && isObject(record.presets) ? (record.presets as Record<string, LayoutPreset>) : {};
}

export interface InitialLayout {
  /** The active preset's name, "default" when the record names none. */
  activePreset: string;
  /** The active preset's snapshot, absent when that preset or its data is missing. */
  layout: unknown;
}

/** What the root takes from the record read at start. */
export function readInitialLayout(record: unknown): InitialLayout {
  if (!isObject(record) || typeof record.activePreset !== 'string') {
    return { activePreset: DEFAULT_PRESET_NAME, layout: undefined };
  }
  const activePreset = record.activePreset;
  const preset = presetsOf(record)[activePreset];
  const layout = isObject(preset) && preset.data != null ? preset.data : undefined;
  return { activePreset, layout };
}

/** The record after saving `data` under `name`: that preset added or replaced, others kept. */
export function withSavedPreset(record: unknown, name: string, data: unknown): SavedLayouts {
  return {
    presets: { ...presetsOf(record), [name]: { name, data } },
    activePreset: name,
  };
}
