import { useEffect, useRef, type RefObject } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { listenTo, SHELL_EXITED, SHELL_OUTPUT } from '../../bridge/events';
import { ignoreFailure } from '../../lib/failures';
import type { ShellOutputRouter } from './shellOutputRouter';

function shellIdOfExit(payload: unknown): string | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const { agent_id: agentId, id } = payload as Record<string, unknown>;
  if (typeof agentId === 'string') return agentId;
  return typeof id === 'string' ? id : null;
}

/**
 * The shells' output goes to their terminals through `router`, and a shell's end is told to
 * `onEnded`. Registered once; events after the panel went away are ignored. When it goes away,
 * `closed` is set and every shell in `liveShells` is killed.
 */
export function useShellEvents(
  router: ShellOutputRouter,
  liveShells: RefObject<Set<string>>,
  closed: RefObject<boolean>,
  onEnded: (shellId: string) => void,
): void {
  const onEndedRef = useRef(onEnded);
  onEndedRef.current = onEnded;
  useEffect(() => {
    let stopped = false;
    const removers: Array<() => void> = [];
    const subscribe = (request: Promise<() => void>) =>
      request
        .then((remove) => (stopped ? remove() : removers.push(remove)))
        .catch((reason) => console.error('Terminal events unavailable:', reason));
    subscribe(
      listenTo(SHELL_OUTPUT, (payload) => {
        if (!stopped && payload && typeof payload.agent_id === 'string' && typeof payload.data === 'string') {
          router.deliver(payload.agent_id, payload.data);
        }
      }),
    );
    subscribe(
      listenTo(SHELL_EXITED, (payload) => {
        const shellId = shellIdOfExit(payload);
        if (stopped || shellId === null) return;
        liveShells.current.delete(shellId);
        router.forget(shellId);
        onEndedRef.current(shellId);
      }),
    );
    const live = liveShells.current;
    closed.current = false;
    return () => {
      stopped = true;
      closed.current = true;
      for (const remove of removers) remove();
      for (const shellId of live) ignoreFailure(backendApi.killTerminal(shellId));
      live.clear();
    };
  }, [router]);
}
