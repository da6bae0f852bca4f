import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useMenuKeyboard, type MenuKeyboardOptions } from './useMenuKeyboard';

function keyEvent(key: string, modifiers: Partial<Record<'ctrlKey' | 'metaKey' | 'altKey', boolean>> = {}) {
  return {
    key,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    ...modifiers,
    preventDefault: vi.fn(),
    stopPropagation: vi.fn(),
  };
}

function setup(overrides: Partial<MenuKeyboardOptions> = {}) {
  const options: MenuKeyboardOptions = {
    itemCount: 3,
    onSelect: vi.fn(),
    onClose: vi.fn(),
    ...overrides,
  };
  const hook = renderHook(() => useMenuKeyboard(options));
  const press = (key: string, modifiers = {}) => {
    const event = keyEvent(key, modifiers);
    act(() => hook.result.current.handleKeyDown(event));
    return event;
  };
  return { options, hook, press, focus: () => hook.result.current.focusIndex };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('useMenuKeyboard', () => {
  it.each([
    [['ArrowDown'], 0],
    [['ArrowUp'], 2],
    [['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown'], 0],
    [['ArrowDown', 'ArrowUp'], 2],
    [['End'], 2],
    [['End', 'Home'], 0],
  ])('%j leaves the highlight at %i', (keys, expected) => {
    const { press, focus } = setup();
    expect(focus()).toBe(-1);
    for (const key of keys) expect(press(key).preventDefault).toHaveBeenCalled();
    expect(focus()).toBe(expected);
  });

  it('Enter and Space choose the highlighted item only', () => {
    const { press, options } = setup();
    press('Enter');
    expect(options.onSelect).not.toHaveBeenCalled();
    press('ArrowDown');
    press('ArrowDown');
    press(' ');
    expect(options.onSelect).toHaveBeenCalledWith(1);
  });

  it('Escape is stopped and closes', () => {
    const { press, options } = setup();
    const event = press('Escape');
    expect(event.stopPropagation).toHaveBeenCalled();
    expect(options.onClose).toHaveBeenCalled();
  });

  it('does nothing without items', () => {
    const { press, options } = setup({ itemCount: 0 });
    const event = press('Escape');
    expect(event.preventDefault).not.toHaveBeenCalled();
    expect(options.onClose).not.toHaveBeenCalled();
  });

  it('ArrowRight is taken only when it opens a submenu; ArrowLeft only when it collapses one', () => {
    const onExpandSubmenu = vi.fn((index: number) => index === 1);
    const { press } = setup({ onExpandSubmenu });
    expect(press('ArrowRight').stopPropagation).not.toHaveBeenCalled();
    expect(onExpandSubmenu).not.toHaveBeenCalled();
    press('ArrowDown');
    // The first item is not a submenu: the key travels on to the menu bar.
    expect(press('ArrowRight').stopPropagation).not.toHaveBeenCalled();
    press('ArrowDown');
    const opening = press('ArrowRight');
    expect(opening.stopPropagation).toHaveBeenCalled();
    expect(opening.preventDefault).toHaveBeenCalled();
    expect(press('ArrowLeft').stopPropagation).not.toHaveBeenCalled();

    const onCollapseSubmenu = vi.fn();
    const nested = setup({ onCollapseSubmenu });
    expect(nested.press('ArrowLeft').stopPropagation).toHaveBeenCalled();
    expect(onCollapseSubmenu).toHaveBeenCalled();
  });

  it('type-ahead finds labels by prefix and starts over after 500 ms', () => {
    const labels = ['Claude Code', 'Codex', 'Settings'];
    const { press, focus } = setup({ getLabel: (index) => labels[index] });
    press('c');
    expect(focus()).toBe(0);
    act(() => vi.advanceTimersByTime(499));
    press('o');
    press('d');
    expect(focus()).toBe(1);
    press('z');
    expect(focus()).toBe(1);
    act(() => vi.advanceTimersByTime(501));
    press('C');
    expect(focus()).toBe(0);
    // A character with Ctrl is no type-ahead.
    expect(press('s', { ctrlKey: true }).preventDefault).not.toHaveBeenCalled();
    expect(focus()).toBe(0);
  });

  it('without getLabel, characters are left alone', () => {
    const { press, focus } = setup();
    expect(press('c').preventDefault).not.toHaveBeenCalled();
    expect(focus()).toBe(-1);
  });
});
