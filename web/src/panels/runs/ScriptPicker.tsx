// The run panel's script menu: the project's scripts, then a field for a command line of the
// user's own. The list takes the keyboard focus when the menu opens and answers the shared list
// keys; Tab reaches the field.
import { useCallback, useEffect, useRef, useState } from 'react';
import { ChevronDownIcon } from '../../ui/icons';
import { rectOf, type AnchorRect } from '../../ui/menus';
import type { ProjectScript } from '../../types/records';
import { ScriptMenu } from './ScriptMenu';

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
