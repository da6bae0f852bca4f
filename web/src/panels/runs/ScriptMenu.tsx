// The open script menu: the project's scripts as a list, then the field for a command line of the
// user's own. Mounted only while open.
import { useEffect, useRef, useState, type KeyboardEvent, type RefObject } from 'react';
import { createPortal } from 'react-dom';
import { useClickOutside, useMenuKeyboard, useMenuPosition, type AnchorRect } from '../../ui/menus';
import { useCloseOnResize } from '../../ui/menus/useClickOutside';
import type { ProjectScript } from '../../types/records';

interface ScriptMenuProps {
  scripts: readonly ProjectScript[];
  selectedCommand: string;
  anchor: AnchorRect;
  buttonRef: RefObject<HTMLButtonElement | null>;
  onChoose: (command: string) => void;
  onClose: () => void;
}

// Mounted only while open, so the field starts empty at every opening.
export function ScriptMenu({ scripts, selectedCommand, anchor, buttonRef, onChoose, onClose }: ScriptMenuProps) {
  const menuRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const fieldRef = useRef<HTMLInputElement>(null);
  const [custom, setCustom] = useState('');
  const placed = useMenuPosition(anchor, 'below', menuRef);
  const keyboard = useMenuKeyboard({
    itemCount: scripts.length,
    onSelect: (index) => onChoose(scripts[index].command),
    onClose,
  });
  const { setFocusIndex } = keyboard;

  useClickOutside(menuRef, onClose, buttonRef);
  useCloseOnResize(onClose);

  // Opening highlights the selected script (or the first) and focuses the list; without scripts
  // the field is all there is.
  useEffect(() => {
    const selected = scripts.findIndex((script) => script.command === selectedCommand);
    setFocusIndex(scripts.length === 0 ? -1 : Math.max(0, selected));
    if (scripts.length > 0) listRef.current?.focus();
    else fieldRef.current?.focus();
    // Only at opening.
  }, []);

  const onFieldKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      event.nativeEvent.stopImmediatePropagation();
      onClose();
      return;
    }
    if (event.key !== 'Enter') return;
    event.preventDefault();
    const command = custom.trim();
    if (command !== '') onChoose(command);
  };

  return createPortal(
    <div
      ref={menuRef}
      onMouseDown={(event) => event.stopPropagation()}
      onClick={(event) => event.stopPropagation()}
      style={{ top: placed.top, left: placed.left }}
      className="fixed z-[9999] flex w-max max-w-[320px] min-w-[200px] flex-col rounded-md border border-border bg-bg-1 py-1 shadow-[0_4px_12px_rgba(0,0,0,0.3)]"
    >
      {scripts.length > 0 && (
        <>
          <div
            ref={listRef}
            role="listbox"
            aria-label="Scripts"
            tabIndex={-1}
            onKeyDown={(event) => keyboard.handleKeyDown(event)}
            className="max-h-[200px] overflow-y-auto outline-none"
          >
            {scripts.map((script, index) => {
              const isSelected = script.command === selectedCommand;
              const highlighted = index === keyboard.focusIndex;
              return (
                <div
                  key={`${script.name}\u0000${script.command}`}
                  role="option"
                  aria-selected={isSelected}
                  data-highlighted={highlighted || undefined}
                  onMouseEnter={() => setFocusIndex(index)}
                  onClick={() => onChoose(script.command)}
                  className={`flex cursor-default items-baseline gap-2 px-3 py-1 text-[12px] select-none ${
                    highlighted ? 'bg-bg-2' : ''
                  }`}
                >
                  <span className={`shrink-0 font-mono ${isSelected ? 'text-accent' : 'text-text-1'}`}>
                    {script.name}
                  </span>
                  <span className="truncate font-mono text-[11px] text-text-3">{script.command}</span>
                </div>
              );
            })}
          </div>
          <div role="separator" className="mx-2 my-1 h-px bg-border" />
        </>
      )}
      <div className="px-2 py-1">
        <input
          ref={fieldRef}
          type="text"
          value={custom}
          placeholder="Custom command..."
          aria-label="Custom command"
          onChange={(event) => setCustom(event.target.value)}
          onKeyDown={onFieldKeyDown}
          className="w-full rounded-sm border border-border bg-bg-0 px-2 py-1 font-mono text-[12px] text-text-0 outline-none placeholder:text-text-3 focus:border-accent"
        />
      </div>
    </div>,
    document.body,
  );
}
