// The sidebar (dock component "agents"): every agent, grouped by workspace, free agents last. It
// holds no agent data of its own; it derives what it shows from the agent store and calls the
// lifecycle actions.
import { useCallback, useRef, type KeyboardEvent } from 'react';
import { useAgentStore } from '../../stores/agentStore';
import { groupAgentsByWorkspace, moveItem } from '../../stores/agentOrder';
import { ContextMenu, modKeyLabel, useContextMenu, type MenuItem, type MenuOpenEvent } from '../../ui/menus';
import type { StoreAgent } from '../../types/agent';
import { AgentRow } from './AgentRow';
import { AgentsEmptyState } from './AgentsEmptyState';
import { FailedResumeRows } from './FailedResumeRows';
import { WorkspaceGroup } from './WorkspaceGroup';
import { KEEPS_FOCUS_ATTRIBUTE, walkListTo } from '../conversation/conversationFocus';
import { isUnread } from '../../lib/agentStatus';
import { useRedrawWhenOutputGoesQuiet } from '../../hooks/useRedrawWhenOutputGoesQuiet';

const MAX_GROUPS_WITH_EMPTY_CARD = 4;
const HOTKEY_COUNT = 9;

export function AgentsPanel() {
  return (
    <div className="flex h-full flex-col overflow-hidden bg-bg-0">
      <AgentList />
    </div>
  );
}

export function AgentList() {
  const agents = useAgentStore((state) => state.agents);
  const workspaceOrder = useAgentStore((state) => state.workspaceOrder);
  const collapsed = useAgentStore((state) => state.collapsedWorkspaces);
  const isRestoring = useAgentStore((state) => state.isRestoring);
  const selectedAgentId = useAgentStore((state) => state.selectedAgentId);
  // Unread counts are taken whenever the list draws, which every store change causes.
  const acknowledged = useAgentStore((state) => state.acknowledgedAgents);
  const lastOutput = useAgentStore((state) => state.agentLastOutput);
  const taskStartedAt = useAgentStore((state) => state.agentTaskStartedAt);
  // The group headers' unread counts change with the rows even when nothing else happens.
  useRedrawWhenOutputGoesQuiet(lastOutput, (id) => taskStartedAt[id] !== undefined);
  const menu = useContextMenu<MenuItem[]>();
  const dragged = useRef<string | null>(null);

  const { groups, free } = groupAgentsByWorkspace(agents, workspaceOrder);
  const now = Date.now();
  const unreadIn = (members: readonly StoreAgent[]) =>
    members.filter((agent) => isUnread(agent.id, acknowledged, lastOutput, now, taskStartedAt)).length;

  const ordered = [...groups.flatMap((group) => group.agents), ...free];
  const hotkeys = new Map(ordered.slice(0, HOTKEY_COUNT).map((agent, index) => [agent.id, index + 1]));
  const visible = [...groups.filter((group) => !collapsed.has(group.key)).flatMap((group) => group.agents), ...free];

  // Stable, so that rows (memoised) redraw only for their own agent's changes.
  const openMenu = useCallback((event: MenuOpenEvent, items: MenuItem[]) => menu.open(event, items), [menu.open]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    if (visible.length === 0) return;
    const index = visible.findIndex((agent) => agent.id === selectedAgentId);
    let next: number;
    if (index < 0) next = event.key === 'ArrowDown' ? 0 : visible.length - 1;
    else next = (index + (event.key === 'ArrowDown' ? 1 : -1) + visible.length) % visible.length;
    walkListTo(visible[next].id);
    useAgentStore.getState().selectAgent(visible[next].id);
  };

  const dropOn = (target: string) => {
    const source = dragged.current;
    dragged.current = null;
    if (source === null || source === target) return;
    const order = groups.map((group) => group.key);
    const reordered = moveItem(order, order.indexOf(source), order.indexOf(target));
    useAgentStore.setState({ workspaceOrder: reordered });
  };

  const row = (agent: StoreAgent) => (
    <AgentRow
      key={agent.id}
      agent={agent}
      hotkey={hotkeys.get(agent.id) ?? null}
      hotkeyLabel={modKeyLabel}
      openMenu={openMenu}
    />
  );

  const freeUnread = unreadIn(free);
  return (
    <div
      role="group"
      aria-label="Agent list"
      tabIndex={0}
      {...{ [KEEPS_FOCUS_ATTRIBUTE]: '' }}
      onKeyDown={onKeyDown}
      className="flex-1 overflow-y-auto py-1 outline-none"
    >
      {groups.map((group) => (
        <WorkspaceGroup
          key={group.key}
          groupKey={group.key}
          agents={group.agents}
          unread={unreadIn(group.agents)}
          openMenu={openMenu}
          onDragStart={(key) => (dragged.current = key)}
          onDrop={dropOn}
        >
          {group.agents.map(row)}
        </WorkspaceGroup>
      ))}
      {free.length > 0 && (
        <div className="mb-1" data-testid="free-agents">
          <div className="flex items-center gap-1.5 px-2 py-1 text-[11px] font-semibold tracking-wide text-text-2">
            <span>Free Agents</span>
            {freeUnread > 0 && <span className="text-status-waiting">({freeUnread})</span>}
          </div>
          {free.map(row)}
        </div>
      )}
      <FailedResumeRows />
      {agents.length === 0 && !isRestoring && groups.length <= MAX_GROUPS_WITH_EMPTY_CARD && <AgentsEmptyState />}
      {menu.position && menu.data && <ContextMenu items={menu.data} position={menu.position} onClose={menu.close} />}
    </div>
  );
}
