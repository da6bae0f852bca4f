// A short note that replaces part of a view after an action, until the refresh that the action
// asked for has answered ("vorn:diff-refresh-complete") or a time limit has passed.
import { useCallback, useEffect, useState } from 'react';
import { windowEvents } from '../../lib/windowEvents';

/**
 * A transient note: set by a finished action, cleared by the refresh's answer or after `limitMs`.
 * Each new note starts its own limit, even with the same text.
 */
export function useTransientNote(limitMs: number): [string | null, (text: string) => void] {
  const [note, setNote] = useState<{ text: string } | null>(null);
  useEffect(() => {
    if (note === null) return;
    const timer = setTimeout(() => setNote(null), limitMs);
    const endListening = windowEvents.diffRefreshComplete.listen(() => setNote(null));
    return () => {
      clearTimeout(timer);
      endListening();
    };
  }, [note, limitMs]);
  const show = useCallback((text: string) => setNote({ text }), []);
  return [note?.text ?? null, show];
}
