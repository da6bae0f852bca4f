// The bottom edge of the window: an update's state or the latest status message on the left, and
// a summary of the agents on the right that jumps to a working agent when clicked.
import { useEffect, useSyncExternalStore } from 'react';
import { useAgentStore } from '../stores/agentStore';
import { frameServices, type UpdateSource, type UpdateView } from './frameServices';
import { restartApp } from './restartApp';
import { agentSummary, STATUS_MESSAGE_MS, updateNotice, workingAgents } from './statusText';

const NO_UPDATE: UpdateView = { status: 'idle', progress: 0, readySince: null };
const NO_UPDATE_SOURCE: UpdateSource = { subscribe: () => () => undefined, getState: () => NO_UPDATE };

export function StatusBar() {
  const agents = useAgentStore((state) => state.agents);
  const taskStartedAt = useAgentStore((state) => state.agentTaskStartedAt);
  const lastOutput = useAgentStore((state) => state.agentLastOutput);
  const statusMessage = useAgentStore((state) => state.statusMessage);
  const updateSource = frameServices.updateSource ?? NO_UPDATE_SOURCE;
  const update = useSyncExternalStore(updateSource.subscribe, updateSource.getState);

  useStatusMessageExpiry(statusMessage);

  // Worked out at each render; no timer refreshes them.
  const now = Date.now();
  const working = workingAgents(agents, taskStartedAt, lastOutput, now);
  const notice = updateNotice(update, now);

  return (
    <div
      role="contentinfo"
      className="flex h-6 shrink-0 items-center justify-between gap-2 border-t border-border bg-bg-1 px-2"
    >
      {/* A polite live region: screen readers announce each status message and update text. */}
      <div role="status" aria-live="polite" aria-atomic="true" className="min-w-0 shrink truncate font-body text-[12px]">
        {notice?.kind === 'restart' && (
          <button
            type="button"
            onClick={() => void installAndRestart()}
            className="text-accent hover:text-accent-hover"
          >
            {notice.text}
          </button>
        )}
        {notice?.kind === 'text' && (
          <span className={notice.tone === 'faint' ? 'text-text-3' : 'text-text-2'}>{notice.text}</span>
        )}
        {notice === null && statusMessage && <span className="text-text-2">{statusMessage}</span>}
      </div>
      <button
        type="button"
        onClick={() => {
          if (working.length > 0) useAgentStore.getState().selectAgent(working[0].id);
        }}
        className="shrink-0 font-mono text-[10px] text-text-3 hover:text-text-2"
      >
        {agentSummary(agents, working.length)}
      </button>
    </div>
  );
}

/**
 * Clears a status message 2,000 ms after it arrived. A different message restarts the time; the
 * same text set again keeps it. The time runs also while an update text hides the message.
 */
function useStatusMessageExpiry(message: string | null): void {
  useEffect(() => {
    if (!message) return;
    const timer = setTimeout(() => useAgentStore.getState().setStatusMessage(null), STATUS_MESSAGE_MS);
    return () => clearTimeout(timer);
  }, [message]);
}

/** "Restart to update": installs the downloaded update and restarts the application. */
export async function installAndRestart(): Promise<void> {
  const pending = frameServices.getPendingUpdate?.() ?? null;
  if (pending === null) return;
  frameServices.installStarted?.();
  try {
    await pending.install();
    await restartApp();
  } catch (failure) {
    console.error('Install failed:', failure);
    frameServices.setUpdateError?.(failure instanceof Error ? failure.message : String(failure));
  }
}
