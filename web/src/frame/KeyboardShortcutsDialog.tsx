// The list of menu shortcuts, grouped by menu; opened by Help › Keyboard Shortcuts.
import { useEffect, useRef, useState } from 'react';
import { CloseIcon } from '../ui/icons';
import { useModalKeys } from '../ui/dialogs/useModalKeys';
import { buildShortcutGroups, type ShortcutGroup } from './shortcuts';
import { SHOW_SHORTCUTS_EVENT } from './windowEvents';

export function KeyboardShortcutsDialog() {
  const [open, setOpen] = useState(false);
  // Built once, at the first render: shortcut texts do not change while the page runs.
  const [groups] = useState(buildShortcutGroups);

  useEffect(() => {
    const show = () => setOpen(true);
    window.addEventListener(SHOW_SHORTCUTS_EVENT, show);
    return () => window.removeEventListener(SHOW_SHORTCUTS_EVENT, show);
  }, []);

  if (!open) return null;
  return <ShortcutsPanel groups={groups} onClose={() => setOpen(false)} />;
}

function ShortcutsPanel({ groups, onClose }: { groups: ShortcutGroup[]; onClose: () => void }) {
  // Escape closes only this dialog: a menu or the palette underneath never sees it.
  const panelRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef<HTMLButtonElement>(null);
  useModalKeys(onClose, panelRef);
  useEffect(() => closeRef.current?.focus(), []);

  return (
    <div
      className="fixed inset-0 z-[1000] flex items-center justify-center bg-black/50"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={panelRef}
        role="dialog"
        aria-modal="true"
        aria-labelledby="keyboard-shortcuts-title"
        className="flex max-h-[80vh] w-[520px] flex-col overflow-y-auto rounded-lg border border-border bg-bg-0 shadow-2xl"
      >
        <div className="flex items-center justify-between border-b border-border px-5 py-4">
          <h2 id="keyboard-shortcuts-title" className="font-display text-[16px] font-bold text-text-0">
            Keyboard Shortcuts
          </h2>
          <button ref={closeRef} type="button" aria-label="Close" onClick={onClose} className="text-text-3 hover:text-text-0">
            <CloseIcon />
          </button>
        </div>
        <div className="flex flex-col gap-4 px-5 py-3">
          {groups.map((group) => (
            <section key={group.title}>
              <h3 className="mb-1 font-body text-[12px] font-medium tracking-[0.08em] text-text-3 uppercase">
                {group.title}
              </h3>
              {group.shortcuts.map((shortcut) => (
                <div
                  key={shortcut.label}
                  className="flex items-center justify-between rounded-sm px-1 py-1 hover:bg-bg-1"
                >
                  <span className="font-body text-[13px] text-text-1">{shortcut.label}</span>
                  <kbd className="rounded-sm border border-border bg-bg-1 px-1.5 py-0.5 font-mono text-[11px] text-text-2">
                    {shortcut.keys}
                  </kbd>
                </div>
              ))}
            </section>
          ))}
        </div>
      </div>
    </div>
  );
}
