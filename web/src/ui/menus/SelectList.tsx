// The open list of a Select: its options below the trigger, at the menu layer, with the filter
// field when the Select is searchable. Mounted only while open.
import { useEffect, useRef, useState, type KeyboardEvent, type RefObject } from 'react';
import { createPortal } from 'react-dom';
import type { AnchorRect, SelectOption } from './types';
import { useClickOutside, useCloseOnResize } from './useClickOutside';
import { useMenuKeyboard } from './useMenuKeyboard';
import { useMenuPosition } from './useMenuPosition';

/** Keys that the filter field hands to the list; every other key edits the filter. */
const LIST_KEYS_IN_FILTER = new Set(['ArrowDown', 'ArrowUp', 'Enter', 'Escape', 'Home', 'End']);

interface SelectListProps {
  options: SelectOption[];
  value: string;
  anchor: AnchorRect;
  searchable: boolean;
  triggerRef: RefObject<HTMLButtonElement | null>;
  onChoose: (value: string) => void;
  onClose: () => void;
}

// Mounted only while open, so the filter starts empty at every opening.
export function SelectList({ options, value, anchor, searchable, triggerRef, onChoose, onClose }: SelectListProps) {
  const [filter, setFilter] = useState('');
  const listRef = useRef<HTMLDivElement>(null);
  const filterRef = useRef<HTMLInputElement>(null);
  const placed = useMenuPosition(anchor, 'below', listRef);

  const needle = filter.toLowerCase();
  const visible =
    searchable && filter !== '' ? options.filter((option) => option.label.toLowerCase().includes(needle)) : options;
  // Keyboard positions count only the visible options that can be chosen.
  const choosable = visible.filter((option) => !option.disabled);

  const keyboard = useMenuKeyboard({
    itemCount: choosable.length,
    onSelect: (index) => onChoose(choosable[index].value),
    onClose,
    getLabel: searchable ? undefined : (index) => choosable[index].label,
  });
  const { setFocusIndex } = keyboard;

  useClickOutside(listRef, onClose, triggerRef);
  useCloseOnResize(onClose);

  // Opening highlights the selected option, or the first that can be chosen.
  useEffect(() => {
    const enabled = options.filter((option) => !option.disabled);
    const selectedIndex = enabled.findIndex((option) => option.value === value);
    setFocusIndex(selectedIndex >= 0 ? selectedIndex : enabled.length > 0 ? 0 : -1);
    listRef.current?.focus();
    if (!searchable) return;
    const frame = requestAnimationFrame(() => filterRef.current?.focus());
    return () => cancelAnimationFrame(frame);
    // Only at opening: later changes of the options leave the highlight where the user put it.
  }, []);

  const onFilterChange = (next: string) => {
    setFilter(next);
    if (next === '') return;
    const lowered = next.toLowerCase();
    const firstMatch = options.some((option) => !option.disabled && option.label.toLowerCase().includes(lowered));
    setFocusIndex(firstMatch ? 0 : -1);
  };

  const onListKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target === filterRef.current) return;
    const typed = event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey;
    if (searchable && typed && event.key !== ' ') {
      // A character typed on the list goes on into the filter field.
      event.preventDefault();
      onFilterChange(filter + event.key);
      filterRef.current?.focus();
      return;
    }
    keyboard.handleKeyDown(event);
  };

  const onFilterKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (LIST_KEYS_IN_FILTER.has(event.key)) keyboard.handleKeyDown(event);
  };

  const minWidth = anchor.width > 0 ? anchor.width : 120;
  let choosableIndex = -1;
  return createPortal(
    <div
      ref={listRef}
      role="listbox"
      tabIndex={-1}
      onKeyDown={onListKeyDown}
      onMouseDown={(event) => event.stopPropagation()}
      onClick={(event) => event.stopPropagation()}
      style={{ top: placed.top, left: placed.left, minWidth }}
      className="fixed z-[9999] flex max-h-[240px] flex-col overflow-y-auto rounded-md border border-border bg-bg-1 py-1 shadow-[0_4px_12px_rgba(0,0,0,0.3)] outline-none"
    >
      {searchable && (
        <div className="px-1 pb-1">
          <input
            ref={filterRef}
            type="text"
            value={filter}
            placeholder="Filter..."
            onChange={(event) => onFilterChange(event.target.value)}
            onKeyDown={onFilterKeyDown}
            className="w-full rounded-sm border border-border bg-bg-0 px-2 py-1 font-mono text-[12px] text-text-0 outline-none placeholder:text-text-3"
          />
        </div>
      )}
      {visible.length === 0 && <div className="px-3 py-1.5 text-[13px] text-text-3">No matches</div>}
      {visible.map((option) => {
        const isSelected = option.value === value;
        const index = option.disabled ? -1 : (choosableIndex += 1);
        const highlighted = index >= 0 && index === keyboard.focusIndex;
        let look = 'text-text-1 hover:bg-bg-2';
        if (isSelected) look = 'bg-[color-mix(in_srgb,var(--accent)_15%,transparent)] text-text-0';
        else if (highlighted) look = 'bg-bg-2 text-text-1';
        return (
          <div
            key={option.value}
            role="option"
            aria-selected={isSelected}
            aria-disabled={option.disabled || undefined}
            data-highlighted={highlighted || undefined}
            onMouseEnter={() => index >= 0 && setFocusIndex(index)}
            onClick={() => !option.disabled && onChoose(option.value)}
            className={`relative cursor-default py-1.5 pr-3 pl-[26px] text-[13px] select-none ${look} ${
              option.disabled ? 'opacity-50' : ''
            } ${highlighted && isSelected ? 'ring-1 ring-inset ring-bg-3' : ''}`}
          >
            {isSelected && (
              <span className="absolute left-2 text-accent" aria-hidden="true">
                ✓
              </span>
            )}
            <span className="block truncate">{option.label}</span>
          </div>
        );
      })}
    </div>,
    document.body,
  );
}
