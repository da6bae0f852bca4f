// Files dropped on a conversation panel insert their paths into the selected agent's input. The
// web view's File objects carry no path; the desktop layer reports dropped paths itself.
import { useEffect, useState, type DragEvent, type RefObject } from 'react';
import { listen } from '../../bridge/invoke';
import { ignoreFailure } from '../../lib/failures';
import { useAgentStore } from '../../stores/agentStore';
import { insertPaths, pathsOfDroppedFiles } from './clipboardInput';

/** The desktop layer's event for files dropped on the window (see docs/bridge.md). */
export const FILE_DROP_EVENT = 'file-drop';

interface FileDropPayload {
  paths: string[];
  x: number;
  y: number;
}

function isFileDrop(value: unknown): value is FileDropPayload {
  if (typeof value !== 'object' || value === null) return false;
  const { paths, x, y } = value as Record<string, unknown>;
  return (
    Array.isArray(paths) &&
    paths.every((path) => typeof path === 'string') &&
    typeof x === 'number' &&
    typeof y === 'number'
  );
}

const hasFiles = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes('Files');

export interface FileDrop {
  /** True while files are dragged over the panel. */
  dragOver: boolean;
  /** The panel's drag handlers. */
  handlers: {
    onDragOver(event: DragEvent): void;
    onDragLeave(event: DragEvent): void;
    onDrop(event: DragEvent): void;
  };
}

export function useFileDrop(panelRef: RefObject<HTMLDivElement | null>): FileDrop {
  const [dragOver, setDragOver] = useState(false);

  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let stopped = false;
    ignoreFailure(
      listen<unknown>(FILE_DROP_EVENT, (payload) => {
        const panel = panelRef.current;
        if (!isFileDrop(payload) || !panel) return;
        setDragOver(false);
        const box = panel.getBoundingClientRect();
        if (payload.x < box.left || payload.x > box.right || payload.y < box.top || payload.y > box.bottom) return;
        const selected = useAgentStore.getState().selectedAgentId;
        if (selected !== null) void insertPaths(selected, payload.paths);
      }).then((remove) => {
        if (stopped) remove();
        else unlisten = remove;
      }),
    );
    return () => {
      stopped = true;
      unlisten?.();
    };
  }, [panelRef]);

  const onDrop = (event: DragEvent) => {
    if (!hasFiles(event)) return;
    event.preventDefault();
    setDragOver(false);
    const selected = useAgentStore.getState().selectedAgentId;
    if (selected === null) return;
    void insertPaths(selected, pathsOfDroppedFiles(event.dataTransfer.files));
  };

  return {
    dragOver,
    handlers: {
      onDragOver: (event) => {
        if (!hasFiles(event)) return;
        event.preventDefault();
        setDragOver(true);
      },
      onDragLeave: (event) => {
        if (!panelRef.current?.contains(event.relatedTarget as Node | null)) setDragOver(false);
      },
      onDrop,
    },
  };
}
