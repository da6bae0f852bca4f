// One changed file: its status letter, name and folder, an optional overlap label, and the lines
// it adds and removes. Used by the change list and by the branch view's commit files.
import type { KeyboardEvent, MouseEvent } from 'react';
import type { FileChange, FileChangeStatus } from '../../types/git';

export const STATUS_LETTER: Record<FileChangeStatus, string> = {
  Added: 'A',
  Modified: 'M',
  Deleted: 'D',
  Renamed: 'R',
  Unknown: '?',
};

// Badge colours by letter: added in the success colour, modified in the accent colour, deleted in
// the error colour, renamed in the working colour, anything else neutral, each as a dim shade
// behind the letter. The letter itself is drawn in the strongest text colour: a colour on its own
// tint does not read at 4.5:1 in every theme.
const BADGE_CLASS: Record<string, string> = {
  A: 'bg-status-success-dim text-text-0',
  M: 'bg-accent-dim text-text-0',
  D: 'bg-status-error-dim text-text-0',
  R: 'bg-status-working-dim text-text-0',
  '?': 'bg-bg-2 text-text-2',
};

export function statusLetter(status: string): string {
  return (STATUS_LETTER as Record<string, string>)[status] ?? '?';
}

export function StatusBadge({ letter }: { letter: string }) {
  return (
    <span
      aria-hidden="true"
      className={`inline-flex h-4 w-4 shrink-0 items-center justify-center rounded-sm font-mono text-[10px] font-semibold ${BADGE_CLASS[letter] ?? BADGE_CLASS['?']}`}
    >
      {letter}
    </span>
  );
}

export function splitPath(path: string): { name: string; folder: string } {
  const slash = path.lastIndexOf('/');
  return slash < 0 ? { name: path, folder: '' } : { name: path.slice(slash + 1), folder: path.slice(0, slash) };
}

interface FileRowProps {
  file: FileChange;
  onClick?: (event: MouseEvent<HTMLDivElement>) => void;
  onContextMenu?: (event: MouseEvent<HTMLDivElement>) => void;
  onKeyDown?: (event: KeyboardEvent<HTMLDivElement>) => void;
  selected?: boolean;
  focused?: boolean;
  overlapLabel?: string;
  title?: string;
  role?: string;
  ariaSelected?: boolean;
  dimmed?: boolean;
  tabIndex?: number;
  id?: string;
}

export function FileRow({
  file,
  onClick,
  onContextMenu,
  onKeyDown,
  selected = false,
  focused = false,
  overlapLabel,
  title,
  role,
  ariaSelected,
  dimmed = false,
  tabIndex,
  id,
}: FileRowProps) {
  const { name, folder } = splitPath(file.path);
  return (
    <div
      id={id}
      role={role}
      aria-selected={ariaSelected}
      tabIndex={tabIndex}
      title={title ?? file.path}
      data-path={file.path}
      onClick={onClick}
      onContextMenu={onContextMenu}
      onKeyDown={onKeyDown}
      className={`flex cursor-pointer select-none items-center gap-2 px-3 py-1 text-[12px] hover:bg-bg-2 ${
        selected ? 'bg-accent-dim' : ''
      } ${focused ? 'outline outline-1 -outline-offset-1 outline-accent' : ''} ${dimmed ? 'opacity-60' : ''}`}
    >
      <StatusBadge letter={statusLetter(file.status)} />
      <div className="flex min-w-0 flex-1 flex-col">
        <span className="truncate text-text-0">{name}</span>
        {folder && <span className="truncate text-[11px] text-text-3">{folder}</span>}
      </div>
      {overlapLabel && (
        <span className="shrink-0 rounded-sm bg-status-working-dim px-1 text-[10px] text-status-working">
          {overlapLabel}
        </span>
      )}
      <span className="shrink-0 font-mono text-[11px] text-status-success">+{file.insertions}</span>
      <span className="shrink-0 font-mono text-[11px] text-status-error">-{file.deletions}</span>
    </div>
  );
}
