// The selected agent's changed files: a filter, the "Uncommitted" and "Committed" sections, the
// rows with their selection and overlap marks, and the right-click menu (also Shift+F10 or the
// menu key on the focused row). The list is one focus stop; the arrows move a focus mark in it.
import { useId, useMemo, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { ContextMenu, useContextMenu, type MenuItem } from '../../ui/menus';
import { ChevronDownIcon, ChevronRightIcon } from '../../ui/icons';
import { useAgentStore } from '../../stores/agentStore';
import type { FileChange } from '../../types/git';
import type { Overlap } from './overlaps';
import { FileRow } from './FileRow';

export interface SelectModifiers {
  ctrl: boolean;
  meta: boolean;
  shift: boolean;
}

type Section = 'uncommitted' | 'committed';

interface ChangesSectionHeaderProps {
  label: string;
  count: number;
  collapsed: boolean;
  onToggle: () => void;
}

export function ChangesSectionHeader({ label, count, collapsed, onToggle }: ChangesSectionHeaderProps) {
  return (
    <button
      type="button"
      aria-expanded={!collapsed}
      onClick={(event) => {
        event.stopPropagation();
        onToggle();
      }}
      className="flex w-full items-center gap-1 px-2 py-1 text-left text-[11px] font-medium uppercase tracking-wide text-text-2 hover:text-text-1"
    >
      {collapsed ? <ChevronRightIcon size={10} /> : <ChevronDownIcon size={10} />}
      <span>{label}</span>
      <span className="text-text-3">({count})</span>
    </button>
  );
}

interface ChangesListProps {
  files: readonly FileChange[];
  overlaps: readonly Overlap[];
  /** Path → the names of the agents that changed it. */
  overlapAgentNames: Readonly<Record<string, string[]>>;
  selectedFiles: ReadonlySet<string>;
  onToggleSelect: (path: string, modifiers: SelectModifiers) => void;
  onOpenFile: (path: string) => void;
  onCommitFiles: (paths: string[]) => void;
  onDeselectAll: () => void;
}

const NO_MODIFIERS: SelectModifiers = { ctrl: false, meta: false, shift: false };

function modifiersOf(event: { ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }): SelectModifiers {
  return { ctrl: event.ctrlKey, meta: event.metaKey, shift: event.shiftKey };
}

async function copyPaths(paths: string[]): Promise<void> {
  try {
    await navigator.clipboard.writeText(paths.join('\n'));
  } catch {
    useAgentStore.getState().setStatusMessage('Copy failed');
  }
}

export function ChangesList({
  files,
  overlaps,
  overlapAgentNames,
  selectedFiles,
  onToggleSelect,
  onOpenFile,
  onCommitFiles,
  onDeselectAll,
}: ChangesListProps) {
  const [filter, setFilter] = useState('');
  const [focusIndex, setFocusIndex] = useState(-1);
  const [collapsed, setCollapsed] = useState<ReadonlySet<Section>>(new Set());
  const menu = useContextMenu<string[]>();
  const listId = useId();

  const filtered = useMemo(() => {
    const needle = filter.toLowerCase();
    return needle === '' ? files : files.filter((file) => file.path.toLowerCase().includes(needle));
  }, [files, filter]);
  const uncommitted = filtered.filter((file) => !file.committed);
  const committed = filtered.filter((file) => file.committed);
  const visible = [
    ...(collapsed.has('uncommitted') ? [] : uncommitted),
    ...(collapsed.has('committed') ? [] : committed),
  ];
  const overlapPaths = new Set(overlaps.map((overlap) => overlap.path));
  const focusedPath = focusIndex >= 0 && focusIndex < visible.length ? visible[focusIndex].path : null;

  const toggleSection = (section: Section) =>
    setCollapsed((current) => {
      const next = new Set(current);
      if (next.has(section)) next.delete(section);
      else next.add(section);
      return next;
    });

  // The paths a menu opened on a row acts on: the whole selection when that row is selected.
  const menuPathsFor = (path: string) => (selectedFiles.has(path) ? [...selectedFiles] : [path]);

  const openMenuAt = (
    event: Pick<MouseEvent, 'clientX' | 'clientY' | 'preventDefault' | 'stopPropagation'>,
    path: string,
  ) => {
    setFocusIndex(visible.findIndex((file) => file.path === path));
    menu.open(event, menuPathsFor(path));
  };

  const onRowClick = (event: MouseEvent, path: string) => {
    event.stopPropagation();
    const modifiers = modifiersOf(event);
    onToggleSelect(path, modifiers);
    if (!modifiers.ctrl && !modifiers.meta && !modifiers.shift) onOpenFile(path);
    setFocusIndex(visible.findIndex((file) => file.path === path));
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (visible.length === 0) return;
    const last = visible.length - 1;
    const move = (index: number) => {
      event.preventDefault();
      setFocusIndex(index);
      document.getElementById(`${listId}-${index}`)?.scrollIntoView?.({ block: 'nearest' });
    };
    if (event.key === 'ArrowDown') return move(focusIndex < 0 || focusIndex >= last ? 0 : focusIndex + 1);
    if (event.key === 'ArrowUp') return move(focusIndex <= 0 ? last : focusIndex - 1);
    if (event.key === 'Home') return move(0);
    if (event.key === 'End') return move(last);
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'a') {
      event.preventDefault();
      for (const file of filtered) {
        if (!selectedFiles.has(file.path)) onToggleSelect(file.path, { ...NO_MODIFIERS, ctrl: true });
      }
      return;
    }
    if (focusedPath === null) return;
    if (event.key === 'Enter') {
      event.preventDefault();
      onOpenFile(focusedPath);
    } else if (event.key === ' ') {
      event.preventDefault();
      onToggleSelect(focusedPath, modifiersOf(event));
    } else if (event.key === 'ContextMenu' || (event.shiftKey && event.key === 'F10')) {
      const row = document.getElementById(`${listId}-${focusIndex}`);
      const box = row?.getBoundingClientRect();
      openMenuAt(
        {
          clientX: box ? box.left + 24 : 0,
          clientY: box ? box.bottom : 0,
          preventDefault: () => event.preventDefault(),
          stopPropagation: () => event.stopPropagation(),
        },
        focusedPath,
      );
    }
  };

  const menuItems = (paths: string[]): MenuItem[] => [
    {
      id: 'commit',
      label: paths.length > 1 ? `Commit ${paths.length} files...` : 'Commit file...',
      type: 'item',
      action: () => onCommitFiles(paths),
    },
    { id: 'sep-copy', label: '', type: 'separator' },
    {
      id: 'copy',
      label: paths.length > 1 ? 'Copy file paths' : 'Copy file path',
      type: 'item',
      action: () => void copyPaths(paths),
    },
  ];

  const renderRows = (section: readonly FileChange[]) =>
    section.map((file) => {
      const index = visible.indexOf(file);
      const names = overlapPaths.has(file.path) ? (overlapAgentNames[file.path] ?? []) : [];
      return (
        <FileRow
          key={file.path}
          id={`${listId}-${index}`}
          file={file}
          role="option"
          ariaSelected={selectedFiles.has(file.path)}
          selected={selectedFiles.has(file.path)}
          focused={index === focusIndex}
          dimmed={file.committed}
          title={names.length > 0 ? `Modified by: ${names.join(', ')}` : undefined}
          overlapLabel={names.length > 0 ? `${names.length} agents` : undefined}
          onClick={(event) => onRowClick(event, file.path)}
          onContextMenu={(event) => openMenuAt(event, file.path)}
        />
      );
    });

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="px-2 py-1.5">
        <input
          type="text"
          value={filter}
          placeholder="Filter files..."
          aria-label="Filter files"
          onChange={(event) => {
            setFilter(event.target.value);
            setFocusIndex(-1);
          }}
          className="w-full rounded-md border border-border bg-bg-0 px-2 py-1 text-[12px] text-text-0 placeholder:text-text-3 focus:border-accent focus:outline-none"
        />
      </div>
      <div
        role="listbox"
        aria-label="Changed files"
        aria-multiselectable="true"
        aria-activedescendant={focusedPath !== null ? `${listId}-${focusIndex}` : undefined}
        tabIndex={0}
        onKeyDown={onKeyDown}
        onClick={onDeselectAll}
        className="min-h-0 flex-1 overflow-y-auto pb-2 focus:outline-none"
      >
        {filtered.length === 0 && filter !== '' ? (
          <p className="px-3 py-2 text-[12px] text-text-3">No files match filter</p>
        ) : (
          filtered.length > 0 && (
            <>
              <ChangesSectionHeader
                label="Uncommitted"
                count={uncommitted.length}
                collapsed={collapsed.has('uncommitted')}
                onToggle={() => toggleSection('uncommitted')}
              />
              {!collapsed.has('uncommitted') && renderRows(uncommitted)}
              <ChangesSectionHeader
                label="Committed"
                count={committed.length}
                collapsed={collapsed.has('committed')}
                onToggle={() => toggleSection('committed')}
              />
              {!collapsed.has('committed') && renderRows(committed)}
            </>
          )
        )}
      </div>
      {menu.position && menu.data && (
        <ContextMenu items={menuItems(menu.data)} position={menu.position} onClose={menu.close} />
      )}
    </div>
  );
}
