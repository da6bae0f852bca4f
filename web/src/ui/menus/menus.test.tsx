import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ContextMenu } from './ContextMenu';
import { MenuDropdown } from './MenuDropdown';
import type { MenuItem } from './types';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const anchor = { top: 0, left: 0, right: 40, bottom: 20, width: 40, height: 20 };

function item(id: string, extra: Partial<MenuItem> = {}): MenuItem {
  return { id, label: id, type: 'item', ...extra };
}

function tick() {
  act(() => vi.advanceTimersByTime(0));
}

function key(target: Element, name: string) {
  fireEvent.keyDown(target, { key: name });
}

describe('ContextMenu', () => {
  function open(items: MenuItem[]) {
    const onClose = vi.fn();
    render(<ContextMenu items={items} position={{ x: 10, y: 10 }} onClose={onClose} />);
    return { onClose, menu: screen.getByRole('menu') };
  }

  it('takes the focus, and a click on an enabled item runs it and closes', () => {
    const action = vi.fn();
    const { onClose, menu } = open([item('Copy', { action, shortcut: 'Ctrl+C' }), item('Kill', { destructive: true })]);
    expect(document.activeElement).toBe(menu);
    expect(screen.getByText('Ctrl+C')).toBeTruthy();
    fireEvent.click(screen.getByText('Copy'));
    expect(action).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('a disabled item neither acts on a click nor on Enter', () => {
    const action = vi.fn();
    const { onClose, menu } = open([item('Copy', { action, enabled: () => false })]);
    fireEvent.click(screen.getByText('Copy'));
    key(menu, 'ArrowDown');
    key(menu, 'Enter');
    expect(action).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole('menuitem').getAttribute('aria-disabled')).toBe('true');
  });

  it('keys skip separators and choose the highlighted item', () => {
    const second = vi.fn();
    const { menu } = open([item('a'), { id: 's', label: '', type: 'separator' }, item('b', { action: second })]);
    key(menu, 'ArrowUp');
    expect(screen.getByText('b').parentElement!.dataset.highlighted).toBe('true');
    key(menu, 'Enter');
    expect(second).toHaveBeenCalled();
  });

  it('closes on a press outside only after the opening tick, and on a resize', () => {
    const { onClose, menu } = open([item('a')]);
    fireEvent.mouseDown(document.body);
    expect(onClose).not.toHaveBeenCalled();
    tick();
    fireEvent.mouseDown(menu.firstElementChild!);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(document.body);
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent(window, new Event('resize'));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe('MenuDropdown', () => {
  function openMenu(items: MenuItem[]) {
    const onClose = vi.fn();
    render(<MenuDropdown items={items} anchorRect={anchor} onClose={onClose} />);
    return { onClose, menu: screen.getAllByRole('menu')[0] };
  }

  const recent = vi.fn();
  const items = (): MenuItem[] => [
    item('New', { action: vi.fn(), shortcut: 'Ctrl+N' }),
    { id: 'hint', label: 'Nothing here', type: 'hint', enabled: () => false },
    { id: 'sep', label: '', type: 'separator' },
    {
      id: 'recent',
      label: 'Open Recent',
      type: 'submenu',
      children: () => [item('repo', { action: recent, tooltip: '/home/u/repo' })],
    },
    { id: 'wrap', label: 'Word Wrap', type: 'check', checked: () => true },
  ];

  it('Enter on a hint does nothing and leaves the menu open', () => {
    const { onClose, menu } = openMenu(items());
    key(menu, 'ArrowDown');
    key(menu, 'ArrowDown');
    key(menu, 'Enter');
    expect(onClose).not.toHaveBeenCalled();
  });

  it('ArrowRight opens a submenu without reaching the menu bar; a choice there closes everything', () => {
    const barKeys = vi.fn();
    const onClose = vi.fn();
    render(
      <div onKeyDown={(event) => barKeys(event.key)}>
        <MenuDropdown items={items()} anchorRect={anchor} onClose={onClose} />
      </div>,
    );
    const menu = screen.getByRole('menu');
    key(menu, 'End');
    key(menu, 'ArrowUp');
    key(menu, 'ArrowRight');
    const menus = screen.getAllByRole('menu');
    expect(menus).toHaveLength(2);
    expect(barKeys).not.toHaveBeenCalledWith('ArrowRight');
    expect(screen.getByText('Open Recent').parentElement!.getAttribute('aria-expanded')).toBe('true');

    // Keys in the submenu belong to it; the parent's highlight stays where it was.
    const submenu = menus[1];
    expect(document.activeElement).toBe(submenu);
    key(submenu, 'ArrowDown');
    expect(screen.getByText('Open Recent').parentElement!.dataset.highlighted).toBe('true');
    expect(screen.getByTitle('/home/u/repo').dataset.highlighted).toBe('true');
    key(submenu, 'Enter');
    expect(recent).toHaveBeenCalled();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('ArrowLeft in a submenu closes the whole menu and is not passed to the menu bar', () => {
    const barKeys = vi.fn();
    const onClose = vi.fn();
    render(
      <div onKeyDown={(event) => barKeys(event.key)}>
        <MenuDropdown items={items()} anchorRect={anchor} onClose={onClose} />
      </div>,
    );
    fireEvent.click(screen.getByText('Open Recent'));
    key(screen.getAllByRole('menu')[1], 'ArrowLeft');
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(barKeys).not.toHaveBeenCalledWith('ArrowLeft');
    // At the top level ArrowLeft travels on, so the menu bar can move to the previous menu.
    key(screen.getAllByRole('menu')[0], 'ArrowLeft');
    expect(barKeys).toHaveBeenCalledWith('ArrowLeft');
  });

  it('hovering a submenu item opens it after 200 ms; hovering another item closes it at once', () => {
    openMenu(items());
    fireEvent.mouseEnter(screen.getByText('Open Recent').parentElement!);
    act(() => vi.advanceTimersByTime(199));
    expect(screen.getAllByRole('menu')).toHaveLength(1);
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getAllByRole('menu')).toHaveLength(2);

    fireEvent.mouseEnter(screen.getByText('New').parentElement!);
    expect(screen.getAllByRole('menu')).toHaveLength(1);

    // Leaving before the delay cancels the opening.
    fireEvent.mouseEnter(screen.getByText('Open Recent').parentElement!);
    fireEvent.mouseLeave(screen.getByText('Open Recent').parentElement!);
    act(() => vi.advanceTimersByTime(500));
    expect(screen.getAllByRole('menu')).toHaveLength(1);
  });

  it('a click on the open submenu item closes the submenu; a press inside any menu keeps it open', () => {
    const { onClose } = openMenu(items());
    tick();
    fireEvent.click(screen.getByText('Open Recent'));
    expect(screen.getAllByRole('menu')).toHaveLength(2);
    fireEvent.mouseDown(screen.getByText('repo'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('Open Recent'));
    expect(screen.getAllByRole('menu')).toHaveLength(1);
    fireEvent.mouseDown(document.body);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('shows check marks and shortcut texts', () => {
    openMenu(items());
    const check = screen.getByRole('menuitemcheckbox');
    expect(check.getAttribute('aria-checked')).toBe('true');
    expect(check.textContent).toContain('✓');
    expect(screen.getByText('Ctrl+N')).toBeTruthy();
  });
});
