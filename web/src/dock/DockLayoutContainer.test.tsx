import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { createRef } from 'react';
import { beforeEach, expect, it, vi } from 'vitest';
import { memoryTransport } from '../bridge/transport';
import { useAgentStore } from '../stores/agentStore';
import { FakeResizeObserver, installFakeResizeObserver } from '../test/fakeResizeObserver';
import { resetPageState } from '../test/pageFixtures';
import type { DockLayoutHandle } from './DockLayout';
import { DockLayoutContainer } from './DockLayoutContainer';
import { DOCK_COMPONENTS } from '../dockPanels';

// The conversation panel measures its terminal even with no agent shown; jsdom cannot run xterm.
vi.mock('@xterm/xterm', () => import('../test/fakeTerminal'));
vi.mock('@xterm/addon-fit', () => import('../test/fakeTerminal'));
vi.mock('@xterm/addon-serialize', () => import('../test/fakeTerminal'));
vi.mock('@xterm/addon-unicode-graphemes', () => import('../test/fakeTerminal'));

const runPanel = vi.hoisted(() => ({ failing: false }));
vi.mock('../panels/runs/RunPanel', () => ({
  RunPanel: () => {
    if (runPanel.failing) throw new Error('run panel broke');
    return <span>run panel</span>;
  },
}));

installFakeResizeObserver();

beforeEach(() => {
  resetPageState();
  runPanel.failing = false;
  memoryTransport.answer('save_layouts', () => null);
});

const tabCount = () => document.querySelectorAll('.dv-tab').length;

it.each<[string, boolean, string | null]>([
  ['stored', true, null],
  ['not stored', false, 'Layout reset but could not save — may recur on restart'],
])('recovers from a render failure with the default layout, the reset %s', async (_name, writable, message) => {
  if (!writable) {
    memoryTransport.answer('save_layouts', () => {
      throw 'Read-only file system (os error 30)';
    });
  }
  const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  runPanel.failing = true;
  const ref = createRef<DockLayoutHandle>();
  render(<DockLayoutContainer ref={ref} components={DOCK_COMPONENTS} initialLayout={{ not: 'used after a reset' }} />);
  await screen.findByText('Layout failed to load.');
  expect(screen.getByText('Try resetting to the default layout')).toBeTruthy();
  expect(error).toHaveBeenCalledWith('[DockLayout] Render error:', expect.any(Error), expect.any(String));

  runPanel.failing = false;
  fireEvent.click(screen.getByRole('button', { name: 'Reset to default' }));
  await waitFor(() => expect(tabCount()).toBe(6));
  expect(memoryTransport.callsOf('save_layouts').map((call) => call.args.layouts)).toEqual([
    { presets: {}, activePreset: 'default' },
  ]);
  await waitFor(() => expect(useAgentStore.getState().statusMessage).toBe(message));
  // The root's handle reaches the dock mounted anew, which stores nothing until it has a size.
  expect(ref.current?.saveLayout()).toBeNull();
  act(() => FakeResizeObserver.resize(screen.getByTestId('dock'), 1200, 800));
  expect(ref.current?.saveLayout()).toMatchObject({ panels: expect.objectContaining({ run: expect.anything() }) });
});

it('scrolls an overflowing tab bar sideways with the wheel and leaves other wheels alone', async () => {
  render(<DockLayoutContainer components={DOCK_COMPONENTS} />);
  await waitFor(() => expect(tabCount()).toBe(6));
  const bars = Array.from(document.querySelectorAll<HTMLElement>('.dv-tabs-container'));
  const [narrow, wide] = [bars[3], bars[0]];
  Object.defineProperties(narrow, { scrollWidth: { value: 400 }, clientWidth: { value: 200 } });
  Object.defineProperties(wide, { scrollWidth: { value: 200 }, clientWidth: { value: 200 } });

  const wheel = (target: Element) => {
    const event = new WheelEvent('wheel', { deltaY: 60, bubbles: true, cancelable: true });
    act(() => {
      target.dispatchEvent(event);
    });
    return event.defaultPrevented;
  };
  expect(wheel(narrow.querySelector('.dv-tab')!)).toBe(true);
  expect(narrow.scrollLeft).toBe(60);
  expect(wheel(wide.querySelector('.dv-tab')!)).toBe(false);
  expect(wheel(screen.getByText('run panel'))).toBe(false);
});

it('a panel brought forward by its shortcut takes the keyboard from the tab it hid', async () => {
  const ref = createRef<DockLayoutHandle>();
  render(<DockLayoutContainer ref={ref} components={DOCK_COMPONENTS} />);
  await waitFor(() => expect(tabCount()).toBe(6));
  const panelOf = (type: string) =>
    document.querySelector(`.dv-tab[data-panel-type="${type}"]`)!.closest('.dv-groupview')!;
  // The shell terminal's panel had the keyboard.
  const shell = panelOf('terminal').querySelector<HTMLElement>('.dv-content-container')!;
  shell.tabIndex = -1;
  shell.focus();
  act(() => ref.current?.focusPanelByType('run'));
  // The run panel's own element (its group's content holds the one tab shown).
  const run = screen.getByText('run panel').parentElement!;
  await waitFor(() => expect(run.contains(document.activeElement)).toBe(true));
});
