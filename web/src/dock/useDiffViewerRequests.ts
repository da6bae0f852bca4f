// The dock opens a diff viewer panel for each "open diff viewer" event whose detail is a request.
import { useEffect, type RefObject } from 'react';
import type { DockviewApi } from 'dockview';
import { windowEvents } from '../lib/windowEvents';
import type { OpenDiffViewerRequest } from '../types/diffViewer';
import { openDiffViewer, type NextFrame } from './dockOperations';

function isOpenRequest(detail: unknown): detail is OpenDiffViewerRequest {
  return (
    typeof detail === 'object' && detail !== null && typeof (detail as { filePath?: unknown }).filePath === 'string'
  );
}

export function useDiffViewerRequests(apiRef: RefObject<DockviewApi | null>, nextFrame: NextFrame): void {
  useEffect(() => {
    // The detail is checked: anything on the page may send the event.
    return windowEvents.openDiffViewer.listen((detail: unknown) => {
      if (apiRef.current && isOpenRequest(detail)) openDiffViewer(apiRef.current, detail, nextFrame);
    });
  }, [apiRef, nextFrame]);
}
