// The selected agent's changed files: a filter, the "Uncommitted" and "Committed" sections, the
// rows with their selection and overlap marks, and the right-click menu (also Shift+F10 or the
// menu key on the focused row). The list is one focus stop; the arrows move a focus mark in it.
import { useId, useMemo, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { ContextMenu, useContextMenu } from '../../ui/menus';
import type { FileChange } from '../../types/git';
import type { Overlap } from './overlaps';
import { changedFileMenu } from './changedFileMenu';
import { handleChangesListKey, modifiersOf, type SelectModifiers } from './changesListKeys';
import { ChangesSectionHeader } from './ChangesSectionHeader';
import { FileRow } from './FileRow';

type Section = 'uncommitted' | 'committed';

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

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) =>
    handleChangesListKey(event, {
      visible,
      filtered,
      focusIndex,
      focusedPath,
      listId,
      selectedFiles,
      setFocusIndex,
      onToggleSelect,
      onOpenFile,
      openMenuAt,
    });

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
        <ContextMenu items={changedFileMenu(menu.data, onCommitFiles)} position={menu.position} onClose={menu.close} />
      )}
    </div>
  );
}
