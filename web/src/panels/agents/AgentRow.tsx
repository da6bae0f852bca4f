// One agent in the sidebar: its name, skill, diff summary, status and hotkey, with a kill button
// and a right-click menu. Rows of working agents follow the page's one shared clock, so that
// their elapsed times advance and "Working" turns into "Complete" when the output goes quiet;
// other rows show nothing that changes with time and redraw only when the store changes.
import { memo, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useSharedClock } from '../../hooks/useSharedClock';
import { useAgentStore } from '../../stores/agentStore';
import { removeAgentWithConfirm } from '../../stores/agentActions';
import { entryOf } from '../../lib/copyOnWrite';
import { isActiveWorkspaceAgent, WORKING_WINDOW_MS } from '../../lib/agentUtils';
import { CloseIcon } from '../../ui/icons';
import { isContextMenuKey, menuKeyEvent, type MenuItem, type MenuOpenEvent } from '../../ui/menus';
import type { StoreAgent } from '../../types/agent';
import { AgentTypeIcon, agentTypeLabel } from './AgentTypeIcon';
import { getAgentStatus } from '../../lib/agentStatus';
import { agentRowMenu } from './agentRowMenu';
import { AgentRowStatus } from './AgentRowStatus';
import { focusConversation } from '../conversation/conversationFocus';

interface AgentRowProps {
  agent: StoreAgent;
  /** 1 to 9 for the first nine agents in sidebar order. */
  hotkey: number | null;
  hotkeyLabel: string;
  openMenu: (event: MenuOpenEvent, items: MenuItem[]) => void;
}

// Memoised: the list redraws on every store change (its unread counts), rows only when their own
// props or store members change.
export const AgentRow = memo(function AgentRow({ agent, hotkey, hotkeyLabel, openMenu }: AgentRowProps) {
  const id = agent.id;
  const selected = useAgentStore((state) => state.selectedAgentId === id);
  const title = useAgentStore((state) => entryOf(state.agentTitles, id));
  const task = useAgentStore((state) => entryOf(state.agentTasks, id));
  const taskStartedAt = useAgentStore((state) => entryOf(state.agentTaskStartedAt, id));
  const lastOutput = useAgentStore((state) => entryOf(state.agentLastOutput, id));
  const acknowledged = useAgentStore((state) => state.acknowledgedAgents.has(id));
  const skill = useAgentStore((state) => entryOf(state.agentSkill, id) ?? null);
  const summary = useAgentStore((state) => entryOf(state.agentDiffSummary, id));

  // Only a working row changes with time: its elapsed time runs, and it turns "Complete" once its
  // output has gone quiet (after which the clock lets go of it).
  const working = getAgentStatus(agent._state, taskStartedAt, lastOutput, Date.now(), acknowledged).label === 'Working';
  const now = useSharedClock(working);
  const status = getAgentStatus(agent._state, taskStartedAt, lastOutput, now, acknowledged);
  const displayName = title ?? agent.name;
  const showSummary =
    isActiveWorkspaceAgent(agent) && summary !== undefined && (summary.insertions > 0 || summary.deletions > 0);

  // Looking at a finished result acknowledges it at once.
  useEffect(() => {
    if (selected && status.dot) useAgentStore.getState().acknowledgeAgent(id);
  }, [selected, status.dot, id]);

  // A seen "Complete" turns back into "Ready" after a moment, so the next task starts clean.
  const seenComplete = selected && status.label === 'Complete' && acknowledged;
  useEffect(() => {
    if (!seenComplete) return undefined;
    const timer = setTimeout(() => useAgentStore.getState().resetToReady(id), WORKING_WINDOW_MS);
    return () => clearTimeout(timer);
  }, [seenComplete, id]);

  const tooltipLines = [displayName, `[${agentTypeLabel(agent.agent_type)}]`];
  if (skill) tooltipLines.push(`/${skill}`);
  tooltipLines.push(status.elapsed ? `${status.label} · ${status.elapsed}` : status.label);
  if (showSummary && summary) tooltipLines.push(`+${summary.insertions} -${summary.deletions}`);
  const tooltip = tooltipLines.join('\n');
  // The tooltip keeps the text of the moment the pointer entered, so it does not flicker.
  const [frozenTooltip, setFrozenTooltip] = useState<string | null>(null);
  const rowRef = useRef<HTMLDivElement>(null);

  // A click or Enter moves into the conversation; the list's arrow keys leave the focus here.
  const select = () => {
    useAgentStore.getState().selectAgent(id);
    focusConversation(id);
  };
  const onKeyDown = (event: KeyboardEvent) => {
    // The menu key and Shift+F10 open the row's menu, also from its kill button.
    if (isContextMenuKey(event) && rowRef.current) {
      openMenu(menuKeyEvent(event, rowRef.current), agentRowMenu(id, task));
      return;
    }
    if (event.target !== rowRef.current) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      select();
    }
  };

  return (
    <div
      ref={rowRef}
      role="button"
      tabIndex={0}
      data-agent-id={id}
      aria-current={selected ? 'true' : undefined}
      title={frozenTooltip ?? tooltip}
      onClick={select}
      onKeyDown={onKeyDown}
      onContextMenu={(event) => openMenu(event, agentRowMenu(id, task))}
      onMouseEnter={() => setFrozenTooltip(tooltip)}
      onMouseLeave={() => setFrozenTooltip(null)}
      className={`group relative mx-1 flex cursor-pointer flex-col gap-0.5 rounded-md border px-2 py-1.5 outline-none focus-visible:ring-1 focus-visible:ring-accent ${
        selected ? 'border-border bg-bg-2' : 'border-transparent hover:bg-bg-1'
      }`}
    >
      <div className="flex min-w-0 items-center gap-1.5 pr-4">
        <AgentTypeIcon agentType={agent.agent_type} />
        <span className="min-w-0 flex-1 truncate text-[13px] text-text-0">{displayName}</span>
        <span
          role={status.dot ? 'status' : undefined}
          aria-label={status.dot ? 'Needs attention' : undefined}
          className={`h-2 w-2 shrink-0 rounded-full bg-status-waiting transition-all ${
            status.dot ? 'scale-100 opacity-100 animate-glow-waiting' : 'scale-50 opacity-0'
          }`}
        />
      </div>
      {(skill || showSummary) && (
        <div className="flex items-center gap-2 pl-[18px] font-mono text-[11px]">
          {skill && <span className="truncate text-text-2">/{skill}</span>}
          {showSummary && summary && (
            <span className="ml-auto shrink-0">
              <span className="text-status-success">+{summary.insertions}</span>{' '}
              <span className="text-status-error">-{summary.deletions}</span>
            </span>
          )}
        </div>
      )}
      <AgentRowStatus
        label={status.label}
        elapsed={status.elapsed}
        colorRole={status.colorRole}
        selected={selected}
        hotkey={hotkey !== null ? `${hotkeyLabel}+${hotkey}` : null}
      />
      {/* Shown under the pointer and while the row or the button has the keyboard focus; always
          in the tab order, so the keyboard reaches it. */}
      <button
        type="button"
        title="Kill agent"
        aria-label="Kill agent"
        onClick={(event) => {
          event.stopPropagation();
          void removeAgentWithConfirm(id);
        }}
        className="absolute top-1 right-1 rounded p-0.5 text-text-3 opacity-0 group-focus-within:opacity-100 group-hover:opacity-100 hover:bg-bg-3 hover:text-status-error focus-visible:opacity-100 focus-visible:ring-1 focus-visible:ring-accent focus-visible:outline-none"
      >
        <CloseIcon size={12} />
      </button>
    </div>
  );
});
