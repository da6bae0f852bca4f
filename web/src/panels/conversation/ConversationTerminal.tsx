// The selected agent's conversation (inside the dock's "chat" panel): its terminal, and a closing
// bar once the agent's process has ended. Every agent keeps its own terminal (conversationScreens.ts),
// so switching agents shows the other terminal as it stands.
import { useEffect } from 'react';
import { windowEvents } from '../../lib/windowEvents';
import { useAgentStore } from '../../stores/agentStore';
import { startConversationScreens } from '../../ui/conversationScreens';
import { removeAgentWithConfirm } from '../../stores/agentActions';
import { modKeyLabel } from '../../ui/menus';
import { noteConversationSize } from '../../lib/conversationSize';
import { TerminalView, type TerminalHandle } from '../../ui/TerminalView';
import { AgentConversation } from './AgentConversation';
import { focusConversation } from './conversationFocus';

export function ConversationTerminal() {
  useEffect(startConversationScreens, []);
  const agentId = useAgentStore((state) =>
    state.selectedAgentId !== null && state.agents.some((agent) => agent.id === state.selectedAgentId)
      ? state.selectedAgentId
      : null,
  );
  const ended = useAgentStore((state) => {
    const agent = state.agents.find((candidate) => candidate.id === agentId);
    return agent !== undefined && (agent._state === 'idle' || agent._state === 'error');
  });
  useFocusOnRequest(agentId);
  if (agentId === null) return <ConversationEmptyState />;
  // Under an ended agent's closing bar the terminal is a row short: the size a new agent starts at
  // is the whole panel's, which the probe measures meanwhile.
  return (
    <div className="relative flex h-full min-h-0 flex-col bg-bg-0">
      <AgentConversation key={agentId} agentId={agentId} notesSize={!ended} />
      <ClosingBar agentId={agentId} />
      {ended && <SizeProbe />}
    </div>
  );
}

/**
 * View › Conversation (and its shortcut, the palette) brings the keyboard into the selected
 * agent's terminal. The dock shows the panel first; the terminal is focused a frame later.
 */
function useFocusOnRequest(agentId: string | null): void {
  useEffect(() => {
    if (agentId === null) return undefined;
    let frame = 0;
    const end = windowEvents.focusPanel.listen((detail) => {
      if (detail?.type !== 'chat') return;
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => focusConversation(agentId));
    });
    return () => {
      cancelAnimationFrame(frame);
      end();
    };
  }, [agentId]);
}

/** "Agent finished" or "Agent crashed: ..." once the process ended; Close kills the agent. */
export function ClosingBar({ agentId }: { agentId: string }) {
  const agent = useAgentStore((state) => state.agents.find((candidate) => candidate.id === agentId));
  if (!agent || (agent._state !== 'idle' && agent._state !== 'error')) return null;
  const text =
    agent._state === 'idle'
      ? 'Agent finished'
      : `Agent crashed${agent._errorMessage ? `: ${agent._errorMessage}` : ''}`;
  return (
    <div
      role="status"
      aria-live="polite"
      className={`flex shrink-0 items-center justify-between gap-3 border-t border-border px-3 py-1.5 text-[12px] ${
        agent._state === 'idle' ? 'bg-bg-1 text-text-1' : 'bg-status-error-dim text-status-error'
      }`}
    >
      <span className="truncate">{text}</span>
      <button
        type="button"
        onClick={() => void removeAgentWithConfirm(agentId)}
        className="shrink-0 rounded border border-border px-2 py-0.5 text-text-0 hover:bg-bg-2"
      >
        Close
      </button>
    </div>
  );
}

const noteSize = (terminal: TerminalHandle) => noteConversationSize(terminal.cols, terminal.rows);

/**
 * An invisible terminal laid out as an agent's would be: its fitted size is the size the next
 * agent's program starts at while no agent is shown.
 */
function SizeProbe() {
  return (
    <div
      aria-hidden="true"
      className="pointer-events-none absolute inset-0 flex flex-col"
      style={{ visibility: 'hidden' }}
    >
      <div className="relative min-h-0 flex-1">
        <TerminalView
          className="absolute inset-0 px-2 pt-2"
          followTheme={false}
          onReady={noteSize}
          onResize={noteSize}
        />
      </div>
    </div>
  );
}

function ConversationEmptyState() {
  const anyAgent = useAgentStore((state) => state.agents.length > 0);
  return (
    <div className="relative flex h-full flex-col items-center justify-center gap-4 bg-bg-0 p-6 text-center">
      <SizeProbe />
      <svg
        width="56"
        height="56"
        viewBox="0 0 56 56"
        fill="none"
        stroke="currentColor"
        className="text-text-3"
        aria-hidden="true"
      >
        <rect x="6" y="10" width="44" height="34" rx="5" strokeWidth="1.5" />
        <path d="M14 22l6 5-6 5M24 33h10" strokeWidth="1.5" strokeLinecap="round" strokeLinejoin="round" />
      </svg>
      <p className="text-[13px] text-text-1">
        {anyAgent
          ? 'Select an agent from the sidebar, or spawn a new one'
          : 'Your vorn is empty — spawn an agent to get started'}
      </p>
      <div className="flex flex-col gap-1.5 text-[12px] text-text-2">
        <div className="flex items-center gap-2">
          <kbd className="rounded border border-border bg-bg-1 px-1.5 py-0.5 font-mono text-[11px]">
            {modKeyLabel}+N
          </kbd>
          <span>New workspace agent</span>
        </div>
        <div className="flex items-center gap-2">
          <kbd className="rounded border border-border bg-bg-1 px-1.5 py-0.5 font-mono text-[11px]">
            {modKeyLabel}+Shift+N
          </kbd>
          <span>New free agent</span>
        </div>
      </div>
    </div>
  );
}
