// One commit of the branch view: a tree item that opens to the files the commit changed. Hovering
// shows the commit's body after a short pause.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { ChevronRightIcon } from '../../../ui/icons';
import type { CommitInfo, FileChange } from '../../../types/git';
import { FileRow } from '../FileRow';
import { formatCommitAge } from './formatCommitAge';

export const BODY_HOVER_DELAY_MS = 400;

interface CommitRowProps {
  commit: CommitInfo;
  expanded: boolean;
  onToggle: () => void;
  files: FileChange[] | undefined;
  loadingFiles: boolean;
  fileError: string | undefined;
  onRetry: () => void;
  onOpenFile: (path: string) => void;
}

export function Placeholders({ count }: { count: number }) {
  return (
    <div aria-hidden="true" className="flex flex-col gap-1.5 px-3 py-2">
      {Array.from({ length: count }, (_, index) => (
        <div key={index} className="h-3 animate-pulse rounded-sm bg-bg-2" style={{ width: `${80 - index * 15}%` }} />
      ))}
    </div>
  );
}

export function CommitRow({
  commit,
  expanded,
  onToggle,
  files,
  loadingFiles,
  fileError,
  onRetry,
  onOpenFile,
}: CommitRowProps) {
  const [showBody, setShowBody] = useState(false);
  const hoverTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const hasBody = commit.body.trim() !== '';

  useEffect(
    () => () => {
      if (hoverTimer.current) clearTimeout(hoverTimer.current);
    },
    [],
  );

  // The body shows after a pause on the row, with the pointer or the keyboard focus.
  const startBody = () => {
    if (!hasBody || hoverTimer.current) return;
    hoverTimer.current = setTimeout(() => setShowBody(true), BODY_HOVER_DELAY_MS);
  };
  const hideBody = () => {
    if (hoverTimer.current) clearTimeout(hoverTimer.current);
    hoverTimer.current = null;
    setShowBody(false);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      onToggle();
    } else if (event.key === 'ArrowRight' && !expanded) {
      event.preventDefault();
      onToggle();
    } else if (event.key === 'ArrowLeft' && expanded) {
      event.preventDefault();
      onToggle();
    }
  };

  let content = null;
  if (expanded) {
    if (loadingFiles) content = <Placeholders count={2} />;
    else if (fileError !== undefined) {
      content = (
        <div className="flex items-center gap-2 px-6 py-1 text-[12px] text-status-error">
          <span>Failed to load files</span>
          <button type="button" onClick={onRetry} className="rounded-sm px-1.5 text-text-1 underline hover:bg-bg-2">
            Retry
          </button>
        </div>
      );
    } else if (files && files.length === 0)
      content = <p className="px-6 py-1 text-[12px] text-text-3">No files changed</p>;
    else if (files) {
      content = (
        <div role="group">
          {files.map((file) => (
            <div key={file.path} className="pl-3">
              <FileRow
                file={file}
                role="treeitem"
                tabIndex={0}
                onClick={() => onOpenFile(file.path)}
                onKeyDown={(event) => {
                  if (event.key === 'Enter') onOpenFile(file.path);
                }}
              />
            </div>
          ))}
        </div>
      );
    }
  }

  return (
    <div role="none" className="relative">
      <div
        role="treeitem"
        aria-expanded={expanded}
        tabIndex={0}
        onClick={onToggle}
        onKeyDown={onKeyDown}
        onMouseEnter={startBody}
        onMouseLeave={hideBody}
        onFocus={startBody}
        onBlur={hideBody}
        className="flex cursor-pointer items-center gap-2 px-2 py-1 text-[12px] hover:bg-bg-2 focus:outline focus:outline-1 focus:-outline-offset-1 focus:outline-accent"
      >
        <span className={`shrink-0 text-text-3 transition-transform ${expanded ? 'rotate-90' : ''}`}>
          <ChevronRightIcon size={10} />
        </span>
        <span className="shrink-0 font-mono text-[11px] text-accent">{commit.short_hash}</span>
        <span className="min-w-0 flex-1 truncate text-text-0">{commit.message}</span>
        <span className="shrink-0 text-[11px] text-text-3">{formatCommitAge(commit.timestamp)}</span>
      </div>
      {showBody && (
        <div
          role="tooltip"
          className="absolute left-6 right-2 top-full z-10 max-h-[200px] overflow-y-auto whitespace-pre-wrap rounded-md border border-border bg-bg-0 p-2 text-[12px] text-text-1 shadow-lg"
        >
          {commit.body}
        </div>
      )}
      {content}
    </div>
  );
}
