// The selected files of the change list: a click selects one file, Ctrl (Cmd) adds or removes
// one, Shift adds the run of files from the last one clicked.
import { useCallback, useRef, useState } from 'react';
import type { SelectModifiers } from './changesListKeys';

export function useFileSelection(files: readonly { path: string }[]) {
  const [selection, setSelection] = useState<ReadonlySet<string>>(new Set());
  const lastClicked = useRef(-1);

  const clear = useCallback(() => {
    setSelection(new Set());
    lastClicked.current = -1;
  }, []);

  const toggle = (path: string, modifiers: SelectModifiers) => {
    const index = files.findIndex((file) => file.path === path);
    setSelection((current) => {
      if (modifiers.ctrl || modifiers.meta) {
        const next = new Set(current);
        if (next.has(path)) next.delete(path);
        else next.add(path);
        return next;
      }
      if (modifiers.shift && lastClicked.current >= 0 && lastClicked.current < files.length && index >= 0) {
        const next = new Set(current);
        const [from, to] = lastClicked.current < index ? [lastClicked.current, index] : [index, lastClicked.current];
        for (const file of files.slice(from, to + 1)) next.add(file.path);
        return next;
      }
      return new Set([path]);
    });
    lastClicked.current = index;
  };

  return { selection, toggle, deselectAll: () => setSelection(new Set()), clear };
}
