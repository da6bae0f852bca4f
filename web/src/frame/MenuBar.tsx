// The application menu bar: File, View, Agents and Help from the menu model. Once a menu is open,
// hovering another button opens that one, ArrowLeft and ArrowRight move between them. F10 opens
// File (or closes the open menu) from anywhere; a lone press of Alt does the same, except while a
// terminal has the focus, whose programs read Alt as a key of their own.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { backendApi } from '../bridge/backendApi';
import { MenuDropdown } from '../ui/menus/MenuDropdown';
import { rectOf, type AnchorRect, type MenuItem } from '../ui/menus/types';
import { recentWorkspacesOf, type ActionRegistry } from './actionRegistry';
import { buildMenus } from './menuModel';
import { isInTerminal } from './shortcuts';
import { ignoreFailure } from '../lib/failures';

export function MenuBar({ actions }: { actions: ActionRegistry }) {
  const [openMenuId, setOpenMenuIdNow] = useState<string | null>(null);
  // A menu opened from the keyboard (F10, Alt, the arrows) starts with its first item highlighted.
  const [fromKeyboard, setFromKeyboard] = useState(false);
  const setOpenMenuId = useCallback((update: string | null | ((current: string | null) => string | null)) => {
    setFromKeyboard(false);
    setOpenMenuIdNow(update);
  }, []);
  const [recentWorkspaces, setRecentWorkspaces] = useState<string[]>([]);
  const buttons = useRef(new Map<string, HTMLButtonElement>());
  const menus = buildMenus(actions, recentWorkspaces);
  const close = useCallback(() => setOpenMenuId(null), []);

  // Opening File reads the recent workspaces again; until the answer arrives, and when the read
  // fails, the list of the previous opening is shown.
  useEffect(() => {
    if (openMenuId !== 'file') return;
    ignoreFailure(
      backendApi.getPreferences().then((preferences) => setRecentWorkspaces(recentWorkspacesOf(preferences))),
    );
  }, [openMenuId]);

  const openAndFocus = (id: string) => {
    setOpenMenuIdNow(id);
    setFromKeyboard(true);
    buttons.current.get(id)?.focus();
  };

  // F10 toggles what is open at the moment of the key.
  const f10Ref = useRef(() => {});
  f10Ref.current = () => (openMenuId === null ? openAndFocus('file') : close());
  const openFromKeys = useCallback((update: (current: string | null) => string | null) => {
    setOpenMenuIdNow(update);
    setFromKeyboard(true);
  }, []);
  useMenuKeys(openFromKeys, f10Ref);

  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (openMenuId === null) return;
    const ids = menus.map((menu) => menu.id);
    const index = ids.indexOf(openMenuId);
    if (event.key === 'ArrowRight') {
      event.preventDefault();
      openAndFocus(ids[(index + 1) % ids.length]);
    } else if (event.key === 'ArrowLeft') {
      event.preventDefault();
      openAndFocus(ids[(index - 1 + ids.length) % ids.length]);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close();
    }
  };

  return (
    <nav role="menubar" aria-label="Application menu" className="flex h-full items-center" onKeyDown={onKeyDown}>
      {menus.map((menu) => (
        <MenuBarButton
          key={menu.id}
          menu={menu}
          isOpen={openMenuId === menu.id}
          fromKeyboard={fromKeyboard}
          onClick={() => setOpenMenuId((current) => (current === menu.id ? null : menu.id))}
          onMouseEnter={() => setOpenMenuId((current) => (current !== null ? menu.id : null))}
          onClose={close}
          refCallback={(element) => {
            if (element) buttons.current.set(menu.id, element);
            else buttons.current.delete(menu.id);
          }}
        />
      ))}
    </nav>
  );
}

/**
 * The keys that open the menu bar from anywhere. F10 alone opens File with the focus on it, or
 * closes the open menu; it is the frame's even over a terminal. Releasing Alt with neither Ctrl
 * nor Shift held does the same, except in a terminal: there Alt belongs to the program. A key
 * pressed while Alt is down makes it a chord (Alt+B in a shell, for one), whose release changes
 * nothing.
 */
function useMenuKeys(
  openFromKeys: (update: (current: string | null) => string | null) => void,
  onF10: { readonly current: () => void },
) {
  useEffect(() => {
    let altAlone = false;
    const onKeyDown = (event: globalThis.KeyboardEvent) => {
      if (event.key === 'F10' && !event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey) {
        event.preventDefault();
        event.stopPropagation();
        altAlone = false;
        onF10.current();
        return;
      }
      if (event.key === 'Alt') {
        if (!event.repeat) altAlone = !isInTerminal(event.target);
      } else {
        altAlone = false;
      }
    };
    const onKeyUp = (event: globalThis.KeyboardEvent) => {
      if (event.key !== 'Alt') return;
      const toggleMenu = altAlone && !event.ctrlKey && !event.shiftKey && !isInTerminal(event.target);
      altAlone = false;
      if (toggleMenu) openFromKeys((current) => (current === null ? 'file' : null));
    };
    const onMouseDown = () => {
      altAlone = false;
    };
    window.addEventListener('keydown', onKeyDown, true);
    window.addEventListener('keyup', onKeyUp);
    window.addEventListener('mousedown', onMouseDown, true);
    return () => {
      window.removeEventListener('keydown', onKeyDown, true);
      window.removeEventListener('keyup', onKeyUp);
      window.removeEventListener('mousedown', onMouseDown, true);
    };
  }, [openFromKeys, onF10]);
}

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
