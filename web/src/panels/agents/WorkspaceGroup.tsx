// One workspace in the sidebar: a header (collapse toggle, name, unread count, changed files, add
// button, right-click menu) and, unless collapsed, the rows of its agents. The whole group can be
// dragged onto another group to reorder the workspaces.
import { useRef, type DragEvent, type ReactNode } from 'react';
import { useAgentStore } from '../../stores/agentStore';
import {
  quickSpawn,
  removeAllInWorkspace,
  removeIdleInWorkspace,
  removeWorkspace,
  restartAllInWorkspace,
} from '../../stores/agentActions';
import { isActiveWorkspaceAgent } from '../../lib/agentUtils';
import { isContextMenuKey, menuKeyEvent, type MenuItem, type MenuOpenEvent } from '../../ui/menus';
import type { StoreAgent } from '../../types/agent';
import { workspaceDisplayName } from '../../lib/agentStatus';

/** The drag data type of a workspace group, so other drags (files) are never taken for one. */
export const WORKSPACE_DRAG_TYPE = 'application/x-vorn-workspace';

interface WorkspaceGroupProps {
  /** The normalised workspace path. */
  groupKey: string;
  agents: readonly StoreAgent[];
  unread: number;
  openMenu: (event: MenuOpenEvent, items: MenuItem[]) => void;
  onDragStart: (key: string) => void;
  onDrop: (key: string) => void;
  children: ReactNode;
}

export function WorkspaceGroup({
  groupKey,
  agents,
  unread,
  openMenu,
  onDragStart,
  onDrop,
  children,
}: WorkspaceGroupProps) {
  const collapsed = useAgentStore((state) => state.collapsedWorkspaces.has(groupKey));
  const isSpawning = useAgentStore((state) => state.isSpawning);
  const headerRef = useRef<HTMLDivElement>(null);
  // Actions use the path as the core reported it; an empty group only has its key.
  const path = agents[0]?.workspace_path ?? groupKey;
  const name = workspaceDisplayName(path);
  const files = agents.filter(isActiveWorkspaceAgent).reduce((sum, agent) => sum + (agent.files_changed || 0), 0);

  const add = () => {
    if (useAgentStore.getState().collapsedWorkspaces.has(groupKey)) {
      useAgentStore.getState().toggleWorkspaceCollapse(groupKey);
    }
    void quickSpawn(path);
  };

  const menuItems = (): MenuItem[] => [
    {
      id: 'add-agent',
      label: 'Add agent',
      type: 'item',
      enabled: () => !useAgentStore.getState().isSpawning,
      action: add,
    },
    { id: 'sep1', label: '', type: 'separator' },
    {
      id: 'restart-all',
      label: 'Restart all',
      type: 'item',
      enabled: () => agents.some((agent) => agent._state === 'idle' || agent._state === 'error'),
      action: () => void restartAllInWorkspace(path),
    },
    {
      id: 'kill-all',
      label: 'Kill all',
      type: 'item',
      enabled: () => agents.length > 0,
      action: () => void removeAllInWorkspace(path),
    },
    {
      id: 'remove-idle',
      label: 'Remove idle agents',
      type: 'item',
      enabled: () => agents.some((agent) => agent._state === 'idle'),
      action: () => void removeIdleInWorkspace(path),
    },
    { id: 'sep2', label: '', type: 'separator' },
    { id: 'remove-workspace', label: 'Remove workspace', type: 'item', action: () => void removeWorkspace(path) },
  ];

  const isGroupDrag = (event: DragEvent) => Array.from(event.dataTransfer.types).includes(WORKSPACE_DRAG_TYPE);

  return (
    <div
      data-workspace={groupKey}
      draggable
      onDragStart={(event) => {
        event.dataTransfer.setData(WORKSPACE_DRAG_TYPE, groupKey);
        event.dataTransfer.effectAllowed = 'move';
        onDragStart(groupKey);
      }}
      onDragOver={(event) => {
        if (isGroupDrag(event)) event.preventDefault();
      }}
      onDrop={(event) => {
        if (!isGroupDrag(event)) return;
        event.preventDefault();
        onDrop(groupKey);
      }}
      className="mb-1"
    >
      <div
        ref={headerRef}
        className="group flex items-center gap-1 px-2 py-1"
        onContextMenu={(event) => openMenu(event, menuItems())}
        onKeyDown={(event) => {
          // The menu key and Shift+F10 on the header's buttons open the group's menu.
          if (isContextMenuKey(event) && headerRef.current)
            openMenu(menuKeyEvent(event, headerRef.current), menuItems());
        }}
      >
        <button
          type="button"
          aria-expanded={!collapsed}
          aria-label={`${name}/ workspace group`}
          onClick={() => useAgentStore.getState().toggleWorkspaceCollapse(groupKey)}
          className="flex min-w-0 flex-1 items-center gap-1.5 text-left"
        >
          <span className="w-3 shrink-0 text-[9px] text-text-3">{collapsed ? '▶' : '▼'}</span>
          <span className="truncate font-mono text-[11px] tracking-wide text-text-2 uppercase">{name}/</span>
          {unread > 0 && <span className="shrink-0 text-[11px] text-status-waiting">({unread})</span>}
          {files > 0 && <span className="shrink-0 text-[11px] text-text-3">{files} files</span>}
        </button>
        <button
          type="button"
          title="Add agent"
          aria-label={`Add agent to ${name} workspace`}
          disabled={isSpawning}
          onClick={add}
          // Shown under the pointer and on keyboard focus; always in the tab order.
          className="h-5 w-5 shrink-0 rounded text-[14px] leading-none text-text-2 opacity-0 group-hover:opacity-100 hover:bg-bg-2 hover:text-text-0 focus-visible:opacity-100 focus-visible:ring-1 focus-visible:ring-accent focus-visible:outline-none disabled:group-hover:opacity-40"
        >
          +
        </button>
      </div>
      {!collapsed && children}
    </div>
  );
}
