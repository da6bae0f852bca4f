// The bottom edge of the window: an update's state or the latest status message on the left, and
// a summary of the agents on the right that jumps to a working agent when clicked.
import { useEffect, useSyncExternalStore } from 'react';
import { useAgentStore } from '../stores/agentStore';
import { agentSummary, STATUS_MESSAGE_MS, updateNotice, workingAgents, type UpdateView } from './statusText';

/** Where the status bar reads the update's state and learns of its changes. */
export interface UpdateSource {
  subscribe: (listener: () => void) => () => void;
  /** The same object for as long as the state is unchanged. */
  getState: () => UpdateView;
}

export interface PendingUpdate {
  install: () => Promise<unknown>;
}

/** The update flow as the status bar sees it; the root hands it in. */
export interface StatusBarUpdates {
  source: UpdateSource;
  getPendingUpdate: () => PendingUpdate | null;
  installStarted: () => void;
  setUpdateError: (message: string) => void;
  /**
   * Restarts the program as closing it would go (its question, the session saved, the agents
   * stopped), running `prepare` once agreed; answers whether it went ahead.
   */
  restart: (prepare: () => Promise<void>) => Promise<boolean>;
}

const NO_UPDATE: UpdateView = { status: 'idle', progress: 0, readySince: null };

/** No update flow: nothing to show, nothing to install. */
export const NO_UPDATES: StatusBarUpdates = {
  source: { subscribe: () => () => undefined, getState: () => NO_UPDATE },
  getPendingUpdate: () => null,
  installStarted: () => undefined,
  setUpdateError: () => undefined,
  restart: async () => false,
};

export function StatusBar({ updates = NO_UPDATES }: { updates?: StatusBarUpdates }) {
  const agents = useAgentStore((state) => state.agents);
  const taskStartedAt = useAgentStore((state) => state.agentTaskStartedAt);
  const lastOutput = useAgentStore((state) => state.agentLastOutput);
  const statusMessage = useAgentStore((state) => state.statusMessage);
  const update = useSyncExternalStore(updates.source.subscribe, updates.source.getState);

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
      <div
        role="status"
        aria-live="polite"
        aria-atomic="true"
        className="min-w-0 shrink truncate font-body text-[12px]"
      >
        {notice?.kind === 'restart' && (
          <button
            type="button"
            onClick={() => void installAndRestart(updates)}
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

/**
 * "Restart to update": through the close flow's question and save, installs the downloaded update,
 * stops the agents and restarts the application; the next start resumes them.
 */
export async function installAndRestart(updates: StatusBarUpdates): Promise<void> {
  const pending = updates.getPendingUpdate();
  if (pending === null) return;
  try {
    await updates.restart(async () => {
      updates.installStarted();
      await pending.install();
    });
  } catch (failure) {
    console.error('Install failed:', failure);
    updates.setUpdateError(failure instanceof Error ? failure.message : String(failure));
  }
}
