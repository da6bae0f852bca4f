// The change list's keys. The list is one focus stop: the arrows, Home and End move a focus mark
// (round the ends), Ctrl+A selects every listed file, Enter opens the marked one, Space selects
// it, and Shift+F10 or the menu key opens its menu.
import type { KeyboardEvent, MouseEvent } from 'react';
import type { FileChange } from '../../types/git';

export interface SelectModifiers {
  ctrl: boolean;
  meta: boolean;
  shift: boolean;
}

const NO_MODIFIERS: SelectModifiers = { ctrl: false, meta: false, shift: false };

export function modifiersOf(event: { ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }): SelectModifiers {
  return { ctrl: event.ctrlKey, meta: event.metaKey, shift: event.shiftKey };
}

export interface ChangesListState {
  visible: readonly FileChange[];
  filtered: readonly FileChange[];
  focusIndex: number;
  focusedPath: string | null;
  listId: string;
  selectedFiles: ReadonlySet<string>;
  setFocusIndex: (index: number) => void;
  onToggleSelect: (path: string, modifiers: SelectModifiers) => void;
  onOpenFile: (path: string) => void;
  openMenuAt: (
    event: Pick<MouseEvent, 'clientX' | 'clientY' | 'preventDefault' | 'stopPropagation'>,
    path: string,
  ) => void;
}

export function handleChangesListKey(event: KeyboardEvent<HTMLDivElement>, list: ChangesListState): void {
  if (list.visible.length === 0) return;
  const last = list.visible.length - 1;
  const move = (index: number) => {
    event.preventDefault();
    list.setFocusIndex(index);
    document.getElementById(`${list.listId}-${index}`)?.scrollIntoView?.({ block: 'nearest' });
  };
  if (event.key === 'ArrowDown') return move(list.focusIndex < 0 || list.focusIndex >= last ? 0 : list.focusIndex + 1);
  if (event.key === 'ArrowUp') return move(list.focusIndex <= 0 ? last : list.focusIndex - 1);
  if (event.key === 'Home') return move(0);
  if (event.key === 'End') return move(last);
  if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'a') {
    event.preventDefault();
    for (const file of list.filtered) {
      if (!list.selectedFiles.has(file.path)) list.onToggleSelect(file.path, { ...NO_MODIFIERS, ctrl: true });
    }
    return;
  }
  const focusedPath = list.focusedPath;
  if (focusedPath === null) return;
  if (event.key === 'Enter') {
    event.preventDefault();
    list.onOpenFile(focusedPath);
  } else if (event.key === ' ') {
    event.preventDefault();
    list.onToggleSelect(focusedPath, modifiersOf(event));
  } else if (event.key === 'ContextMenu' || (event.shiftKey && event.key === 'F10')) {
    const row = document.getElementById(`${list.listId}-${list.focusIndex}`);
    const box = row?.getBoundingClientRect();
    list.openMenuAt(
      {
        clientX: box ? box.left + 24 : 0,
        clientY: box ? box.bottom : 0,
        preventDefault: () => event.preventDefault(),
        stopPropagation: () => event.stopPropagation(),
      },
      focusedPath,
    );
  }
}
