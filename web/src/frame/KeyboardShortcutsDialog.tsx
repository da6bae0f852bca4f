// The list of menu shortcuts, grouped by menu; opened by Help › Keyboard Shortcuts.
import { useEffect, useRef, useState } from 'react';
import { ModalFrame } from '../ui/dialogs/ModalFrame';
import { useModalKeys } from '../ui/dialogs/useModalKeys';
import type { ActionRegistry } from './actionRegistry';
import { buildShortcutGroups, type ShortcutGroup } from './shortcuts';
import { windowEvents } from '../lib/windowEvents';

export function KeyboardShortcutsDialog({ actions }: { actions: ActionRegistry }) {
  const [open, setOpen] = useState(false);
  // Built once, at the first render: shortcut texts do not change while the page runs.
  const [groups] = useState(() => buildShortcutGroups(actions));

  useEffect(() => {
    return windowEvents.showShortcuts.listen(() => setOpen(true));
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
    <ModalFrame
      titleId="keyboard-shortcuts-title"
      title="Keyboard Shortcuts"
      onDismiss={onClose}
      panelRef={panelRef}
      closeRef={closeRef}
      look="banded"
      widthClass="flex max-h-[80vh] w-[520px] flex-col overflow-y-auto"
      titleBandClass="py-4"
    >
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
    </ModalFrame>
  );
}
