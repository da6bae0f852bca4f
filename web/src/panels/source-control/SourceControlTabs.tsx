// The source-control panel's two tabs, "Changes" and "Branch" (for a workspace agent only). The
// arrow keys move between them; "Focus Source Control" (menu, palette, shortcut) puts the
// keyboard on the open one, from which Tab reaches the toolbar and the list.
import { useEffect, useRef, type KeyboardEvent } from 'react';
import { windowEvents } from '../../lib/windowEvents';

export type SourceControlTab = 'changes' | 'branch';

interface Props {
  tab: SourceControlTab;
  onTab: (tab: SourceControlTab) => void;
  hasWorkspaceAgent: boolean;
}

const tabClass = (active: boolean) =>
  `px-3 py-1.5 text-[12px] border-b-2 ${
    active ? 'border-accent text-text-0' : 'border-transparent text-text-2 hover:text-text-1'
  } disabled:cursor-default disabled:opacity-40`;

export function SourceControlTabs({ tab, onTab, hasWorkspaceAgent }: Props) {
  const changesTab = useRef<HTMLButtonElement>(null);
  const branchTab = useRef<HTMLButtonElement>(null);

  // The dock shows the panel first.
  const tabRef = useRef(tab);
  tabRef.current = tab;
  useEffect(() => {
    return windowEvents.focusPanel.listen((detail) => {
      if (detail?.type !== 'diff') return;
      window.requestAnimationFrame(() => (tabRef.current === 'branch' ? branchTab : changesTab).current?.focus());
    });
  }, []);

  const onTabKey = (event: KeyboardEvent) => {
    if (event.key === 'ArrowRight' && hasWorkspaceAgent) {
      event.preventDefault();
      onTab('branch');
      branchTab.current?.focus();
    } else if (event.key === 'ArrowLeft') {
      event.preventDefault();
      onTab('changes');
      changesTab.current?.focus();
    }
  };

  return (
    <div
      role="tablist"
      aria-label="Source control"
      className="flex shrink-0 border-b border-border"
      onKeyDown={onTabKey}
    >
      <button
        ref={changesTab}
        type="button"
        role="tab"
        aria-selected={tab === 'changes'}
        tabIndex={tab === 'changes' ? 0 : -1}
        onClick={() => onTab('changes')}
        className={tabClass(tab === 'changes')}
      >
        Changes
      </button>
      <button
        ref={branchTab}
        type="button"
        role="tab"
        aria-selected={tab === 'branch'}
        tabIndex={tab === 'branch' ? 0 : -1}
        disabled={!hasWorkspaceAgent}
        title={hasWorkspaceAgent ? undefined : 'Select a workspace agent to view branch'}
        onClick={() => onTab('branch')}
        className={tabClass(tab === 'branch')}
      >
        Branch
      </button>
    </div>
  );
}
