import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi, beforeAll } from 'vitest';
import { installLayoutFakes, resetFakes, Terminal, TestResizeObserver } from '../test/fakeTerminal';
import { applyFontSize, DEFAULT_FONT_SIZE } from '../lib/fontSize';
import { TerminalView, type TerminalHandle } from './TerminalView';
import { loadTerminalModules } from './terminalModules';
import { windowEvents } from '../lib/windowEvents';

vi.mock('@xterm/xterm', () => import('../test/fakeTerminal'));
vi.mock('@xterm/addon-fit', () => import('../test/fakeTerminal'));
vi.mock('@xterm/addon-serialize', () => import('../test/fakeTerminal'));
vi.mock('@xterm/addon-unicode-graphemes', () => import('../test/fakeTerminal'));
// xterm.js loads when the first terminal mounts; here it is loaded (as the fake) before any test.
beforeAll(() => loadTerminalModules());

beforeEach(() => {
  installLayoutFakes();
  resetFakes();
});
afterEach(cleanup);

describe('TerminalView', () => {
  it('opens one terminal with the shared options and releases everything on unmount', async () => {
    const onData = vi.fn();
    const release = vi.fn();
    let handle: TerminalHandle | null = null;
    const { unmount, rerender } = render(
      <TerminalView onData={onData} onReady={(terminal) => ((handle = terminal), release)} />,
    );
    const terminal = Terminal.latest();
    expect(terminal.options).toMatchObject({
      fontFamily: "'Geist Mono', 'Cascadia Code', 'Consolas', monospace",
      fontSize: 13,
      lineHeight: 1.4,
      cursorBlink: true,
      cursorStyle: 'bar',
      scrollback: 5000,
      convertEol: false,
      drawBoldTextInBrightColors: false,
    });
    expect(handle!.serialize()).toBe('');

    // New callbacks from a re-render reach the same terminal.
    const onDataLater = vi.fn();
    rerender(<TerminalView onData={onDataLater} onReady={() => release} />);
    terminal.type('k');
    expect(onData).not.toHaveBeenCalled();
    expect(onDataLater).toHaveBeenCalledWith('k');
    expect(Terminal.live).toHaveLength(1);

    const themed = { ...terminal.options };
    terminal.options.theme = 'stale';
    act(() => window.dispatchEvent(new Event(windowEvents.themeChanged.name)));
    expect(terminal.options.theme).toEqual(themed.theme);

    unmount();
    expect(release).toHaveBeenCalledTimes(1);
    expect(terminal.disposed).toBe(true);
    expect(TestResizeObserver.live.size).toBe(0);
    terminal.options.theme = 'after';
    window.dispatchEvent(new Event(windowEvents.themeChanged.name));
    expect(terminal.options.theme).toBe('after');
  });

  it('takes the font size at opening and every change of it, and tells its owner the new grid', () => {
    act(() => applyFontSize(16));
    const onResize = vi.fn();
    const { unmount } = render(<TerminalView onResize={onResize} />);
    const terminal = Terminal.latest();
    expect(terminal.options.fontSize).toBe(16);
    act(() => applyFontSize(20));
    expect(terminal.options.fontSize).toBe(20);
    expect(onResize).toHaveBeenCalledTimes(1);
    unmount();
    act(() => applyFontSize(DEFAULT_FONT_SIZE));
    expect(terminal.options.fontSize).toBe(20);
  });

  it('hands a large write to xterm in slices, in order, and reports it parsed after the last', () => {
    let handle: TerminalHandle | null = null;
    render(<TerminalView onReady={(terminal) => void (handle = terminal)} />);
    const terminal = Terminal.latest();
    const output = Array.from({ length: 3000 }, (_, index) => `line ${index} \u{1F600}\r\n`).join('');
    const parsedAt: number[] = [];
    handle!.write(output, () => parsedAt.push(terminal.writes.length));
    handle!.write('after', () => parsedAt.push(terminal.writes.length));
    expect(terminal.writes.length).toBeGreaterThan(2);
    expect(terminal.writes.join('')).toBe(output + 'after');
    expect(parsedAt).toEqual([terminal.writes.length - 1, terminal.writes.length]);
  });

  it('opens once xterm.js has loaded, and not at all when unmounted before that', async () => {
    vi.resetModules();
    const fresh = await import('./TerminalView');
    const modules = await import('./terminalModules');
    const readyEarly = vi.fn();
    const ready = vi.fn();
    render(<fresh.TerminalView onReady={readyEarly} />).unmount();
    render(<fresh.TerminalView onReady={ready} />);
    expect(ready).not.toHaveBeenCalled();
    await act(() => modules.loadTerminalModules().then(() => undefined));
    expect(ready).toHaveBeenCalledTimes(1);
    expect(readyEarly).not.toHaveBeenCalled();
  });

  it('keeps its first colours when it does not follow the theme', () => {
    render(<TerminalView followTheme={false} serializable />);
    const terminal = Terminal.latest();
    terminal.options.theme = 'kept';
    window.dispatchEvent(new Event(windowEvents.themeChanged.name));
    expect(terminal.options.theme).toBe('kept');
  });
});
