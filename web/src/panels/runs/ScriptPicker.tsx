// The run panel's script menu: the project's scripts, then a field for a command line of the
// user's own. The list takes the keyboard focus when the menu opens and answers the shared list
// keys; Tab reaches the field.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type RefObject } from 'react';
import { createPortal } from 'react-dom';
import { ChevronDownIcon } from '../../ui/icons';
import { rectOf, useClickOutside, useMenuKeyboard, useMenuPosition, type AnchorRect } from '../../ui/menus';
import { useCloseOnResize } from '../../ui/menus/useClickOutside';
import type { ProjectScript } from '../../types/records';

interface ScriptPickerProps {
  scripts: readonly ProjectScript[];
  selectedCommand: string;
  onChange: (command: string) => void;
  disabled: boolean;
}

/** The button's text: the chosen script's name, a custom command itself, or "Select script". */
export function scriptPickerLabel(scripts: readonly ProjectScript[], selectedCommand: string): string {
  if (selectedCommand === '') return 'Select script';
  return scripts.find((script) => script.command === selectedCommand)?.name ?? selectedCommand;
}

export function ScriptPicker({ scripts, selectedCommand, onChange, disabled }: ScriptPickerProps) {
  const [anchor, setAnchor] = useState<AnchorRect | null>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const label = scriptPickerLabel(scripts, selectedCommand);

  const close = useCallback(() => {
    setAnchor(null);
    buttonRef.current?.focus();
  }, []);

  // A run that starts while the menu is open closes it.
  useEffect(() => {
    if (disabled) setAnchor(null);
  }, [disabled]);

  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        disabled={disabled}
        aria-haspopup="listbox"
        aria-expanded={anchor !== null}
        title={selectedCommand || undefined}
        onClick={() => {
          if (disabled || !buttonRef.current) return;
          setAnchor((open) => (open ? null : rectOf(buttonRef.current!)));
        }}
        className={`flex h-6 items-center gap-1.5 rounded-md border px-2 text-[12px] disabled:opacity-50 ${
          anchor ? 'border-accent bg-bg-3' : 'border-border bg-bg-2 enabled:hover:bg-bg-3'
        }`}
      >
        <span className={`max-w-[160px] truncate font-mono ${selectedCommand ? 'text-text-1' : 'text-text-2'}`}>
          {label}
        </span>
        <ChevronDownIcon className="shrink-0 text-text-3" />
      </button>
      {anchor && (
        <ScriptMenu
          scripts={scripts}
          selectedCommand={selectedCommand}
          anchor={anchor}
          buttonRef={buttonRef}
          onChoose={(command) => {
            onChange(command);
            close();
          }}
          onClose={close}
        />
      )}
    </>
  );
}

interface ScriptMenuProps {
  scripts: readonly ProjectScript[];
  selectedCommand: string;
  anchor: AnchorRect;
  buttonRef: RefObject<HTMLButtonElement | null>;
  onChoose: (command: string) => void;
  onClose: () => void;
}

// Mounted only while open, so the field starts empty at every opening.
function ScriptMenu({ scripts, selectedCommand, anchor, buttonRef, onChoose, onClose }: ScriptMenuProps) {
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
