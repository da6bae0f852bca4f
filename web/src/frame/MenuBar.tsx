// The application menu bar: File, View, Agents and Help from the menu model. Once a menu is open,
// hovering another button opens that one, ArrowLeft and ArrowRight move between them. F10 opens
// File (or closes the open menu) from anywhere; a lone press of Alt does the same, except while a
// terminal has the focus, whose programs read Alt as a key of their own.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { backendApi } from '../bridge/backendApi';
import { ignoreFailure } from '../lib/failures';
import { recentWorkspacesOf, type ActionRegistry } from './actionRegistry';
import { MenuBarButton } from './MenuBarButton';
import { buildMenus } from './menuModel';
import { useMenuKeys } from './useMenuKeys';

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
