// One button of the menu bar, with its menu's list below it while it is open.
import { useLayoutEffect, useRef, useState } from 'react';
import { MenuDropdown } from '../ui/menus/MenuDropdown';
import { rectOf, type AnchorRect, type MenuItem } from '../ui/menus/types';

interface MenuBarButtonProps {
  menu: MenuItem;
  isOpen: boolean;
  /** The menu was opened from the keyboard. */
  fromKeyboard?: boolean;
  onClick: () => void;
  onMouseEnter: () => void;
  onClose: () => void;
  refCallback: (element: HTMLButtonElement | null) => void;
}

export function MenuBarButton({
  menu,
  isOpen,
  fromKeyboard = false,
  onClick,
  onMouseEnter,
  onClose,
  refCallback,
}: MenuBarButtonProps) {
  const buttonRef = useRef<HTMLButtonElement | null>(null);
  const [anchor, setAnchor] = useState<AnchorRect | null>(null);

  // The list opens once the button's rectangle is known.
  useLayoutEffect(() => {
    setAnchor(isOpen && buttonRef.current ? rectOf(buttonRef.current) : null);
  }, [isOpen]);

  return (
    <>
      <button
        ref={(element) => {
          buttonRef.current = element;
          refCallback(element);
        }}
        type="button"
        role="menuitem"
        aria-haspopup="menu"
        aria-expanded={isOpen}
        // A press on the open menu's button is no press outside its list, so the click that
        // follows closes the menu instead of closing and reopening it.
        onMouseDown={(event) => {
          if (isOpen) event.stopPropagation();
        }}
        onClick={onClick}
        onMouseEnter={onMouseEnter}
        className={`h-[26px] rounded-sm px-2 font-body text-[13px] font-medium text-text-1 hover:bg-bg-2 ${
          isOpen ? 'bg-bg-2' : ''
        }`}
      >
        {menu.label}
      </button>
      {isOpen && anchor && (
        <MenuDropdown
          items={menu.children?.() ?? []}
          anchorRect={anchor}
          onClose={onClose}
          highlightFirst={fromKeyboard}
        />
      )}
    </>
  );
}
