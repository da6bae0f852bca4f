// A drop-down list box, optionally with a filter field. The list opens below the trigger, at the
// menu layer, and gives the focus back to the trigger when it closes.
import { useCallback, useRef, useState } from 'react';
import { ChevronDownIcon } from '../icons';
import { SelectList } from './SelectList';
import { rectOf, type AnchorRect, type SelectOption } from './types';

interface SelectProps {
  options: SelectOption[];
  value: string;
  onChange: (value: string) => void;
  disabled?: boolean;
  className?: string;
  placeholder?: string;
  searchable?: boolean;
  /** The accessible name of the trigger where no label element names it. */
  ariaLabel?: string;
}

export function Select({
  options,
  value,
  onChange,
  disabled = false,
  className = '',
  placeholder = 'Select...',
  searchable = false,
  ariaLabel,
}: SelectProps) {
  const [anchor, setAnchor] = useState<AnchorRect | null>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const selected = options.find((option) => option.value === value);

  const open = () => {
    if (disabled || !triggerRef.current) return;
    setAnchor(rectOf(triggerRef.current));
  };

  const close = useCallback(() => {
    setAnchor(null);
    triggerRef.current?.focus();
  }, []);

  return (
    <>
      <button
        ref={triggerRef}
        type="button"
        disabled={disabled}
        aria-label={ariaLabel}
        aria-haspopup="listbox"
        aria-expanded={anchor !== null}
        onClick={() => (anchor ? close() : open())}
        className={`flex min-w-[120px] items-center justify-between gap-2 rounded-md border px-2 py-1 text-left text-[13px] disabled:opacity-50 ${
          anchor ? 'border-accent bg-bg-3' : 'border-border bg-bg-2 enabled:hover:bg-bg-3'
        } ${className}`}
      >
        <span className={`truncate ${selected ? 'text-text-1' : 'text-text-2'}`}>
          {selected ? selected.label : placeholder}
        </span>
        <ChevronDownIcon className="shrink-0 text-text-3" />
      </button>
      {anchor && (
        <SelectList
          options={options}
          value={value}
          anchor={anchor}
          searchable={searchable}
          triggerRef={triggerRef}
          onChoose={(chosen) => {
            onChange(chosen);
            close();
          }}
          onClose={close}
        />
      )}
    </>
  );
}
