import { useCallback, useEffect, useRef, useState } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { failureText } from '../../bridge/invoke';
import type { GStackData } from '../../types/records';

/** Reads the workspace's records; answers for a workspace that is no longer shown are dropped. */
export function useGStackData(workspace: string | null, agentState: string | undefined) {
  const [data, setData] = useState<GStackData | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const request = useRef(0);
  const workspaceRef = useRef(workspace);
  workspaceRef.current = workspace;

  const load = useCallback(() => {
    const target = workspaceRef.current;
    const ticket = ++request.current;
    if (!target) {
      setData(null);
      setLoading(false);
      return;
    }
    setLoading(true);
    setError(null);
    backendApi
      .readGStackData(target)
      .then((answer) => {
        if (ticket === request.current) setData(answer);
      })
      .catch((reason) => {
        console.error('[GStack] fetch error:', reason);
        if (ticket !== request.current) return;
        setError(failureText(reason, String(reason)));
        setData(null);
      })
      .finally(() => {
        if (ticket === request.current) setLoading(false);
      });
  }, []);

  useEffect(load, [workspace, load]);

  // The records change when an agent finishes its work: read them again when the selected
  // agent's state turns idle.
  const lastState = useRef(agentState);
  useEffect(() => {
    const previous = lastState.current;
    lastState.current = agentState;
    if (agentState === 'idle' && previous !== 'idle') load();
  }, [agentState, load]);

  return { data, loading, error, load };
}
