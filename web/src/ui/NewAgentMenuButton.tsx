// The "+" of the Agents tab: a small menu of the ways to start an agent.
import { useRef, useState } from 'react';
import { useAgentStore } from '../stores/agentStore';
import { quickSpawn, quickSpawnFree } from '../stores/agentActions';
import { MenuDropdown, modKeyLabel, rectOf, type AnchorRect, type MenuItem } from './menus/index';

export function newAgentMenuItems(hasCodex: boolean): MenuItem[] {
  const items: MenuItem[] = [
    {
      id: 'workspace',
      label: 'Workspace Agent',
      type: 'item',
      shortcut: `${modKeyLabel}+N`,
      action: () => void quickSpawn(),
    },
    {
      id: 'free',
      label: 'Free Agent',
      type: 'item',
      shortcut: `${modKeyLabel}+Shift+N`,
      action: () => void quickSpawnFree(),
    },
  ];
  if (hasCodex) {
    items.push(
      { id: 'sep', label: '', type: 'separator' },
      {
        id: 'codex-workspace',
        label: 'Codex Workspace Agent',
        type: 'item',
        action: () => void quickSpawn(undefined, 'Codex'),
      },
      { id: 'codex-free', label: 'Codex Free Agent', type: 'item', action: () => void quickSpawnFree('Codex') },
    );
  }
  return items;
}

export function NewAgentMenuButton() {
  const isSpawning = useAgentStore((state) => state.isSpawning);
  const hasCodex = useAgentStore((state) => state.availableAgentTypes.includes('Codex'));
  const buttonRef = useRef<HTMLButtonElement>(null);
  const [anchor, setAnchor] = useState<AnchorRect | null>(null);
  const close = () => setAnchor(null);

  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        title="New agent"
        aria-label="New agent"
        disabled={isSpawning}
        // The menu closes on presses outside it; the button's own press toggles it instead.
        onMouseDown={(event) => event.stopPropagation()}
        onClick={() => {
          if (anchor) close();
          else if (buttonRef.current) setAnchor(rectOf(buttonRef.current));
        }}
        className="flex h-5 w-5 items-center justify-center rounded text-[14px] leading-none text-text-2 hover:bg-bg-2 hover:text-text-0 disabled:opacity-40"
      >
        +
      </button>
      {anchor && <MenuDropdown items={newAgentMenuItems(hasCodex)} anchorRect={anchor} onClose={close} />}
    </>
  );
}
