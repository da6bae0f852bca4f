// Answers the core's close requests of the main window with the close flow (closeFlow.ts).
import { useEffect } from 'react';
import { CONFIRM_CLOSE, listenTo } from '../bridge/events';
import { runCloseFlow } from './closeFlow';
import { ignoreFailure } from '../lib/failures';

export function useCloseConfirmation(): void {
  useEffect(() => {
    let active = true;
    let unlisten: (() => void) | null = null;
    ignoreFailure(
      listenTo(CONFIRM_CLOSE, () => void runCloseFlow()).then((stop) => {
        if (active) unlisten = stop;
        else stop();
      }),
    );
    return () => {
      active = false;
      unlisten?.();
    };
  }, []);
}
