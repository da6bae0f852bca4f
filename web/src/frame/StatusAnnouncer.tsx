// Tells assistive technology when an agent starts, finishes or fails.
import { useEffect, useRef, useState } from 'react';
import { useAgentStore } from '../stores/agentStore';
import { announceStateChanges } from './statusText';

export function StatusAnnouncer() {
  const agents = useAgentStore((state) => state.agents);
  // Last state seen per agent, for the life of the page; removed agents stay remembered.
  const remembered = useRef(new Map<string, string>());
  const [announcement, setAnnouncement] = useState('');

  useEffect(() => {
    const text = announceStateChanges(remembered.current, agents);
    if (text !== null) setAnnouncement(text);
  }, [agents]);

  return (
    <div className="sr-only" role="status" aria-live="polite" aria-atomic="true">
      {announcement}
    </div>
  );
}
