// A stand-in for xterm.js and its add-ons in page tests (jsdom cannot lay out or render a real
// terminal), and a ResizeObserver that the test fires. Tests install it with
//   vi.mock('@xterm/xterm', () => import('../../test/fakeTerminal'));
//   vi.mock('@xterm/addon-fit', () => import('../../test/fakeTerminal'));
//   vi.mock('@xterm/addon-serialize', () => import('../../test/fakeTerminal'));
//   vi.mock('@xterm/addon-unicode-graphemes', () => import('../../test/fakeTerminal'));
// and set `fitSize` to the size the next fit gives.

type Listener<T> = (value: T) => void;

/** The columns and rows a fit produces; tests change it to grow or shrink the panel. */
export const fitSize = { cols: 80, rows: 24 };

export class Terminal {
  static readonly live: Terminal[] = [];
  cols = 80;
  rows = 24;
  options: Record<string, unknown>;
  /** Every write, in order; a write completes (its callback runs) at once. */
  readonly writes: string[] = [];
  /** Every paste, in order. */
  readonly pastes: string[] = [];
  /** The Unicode version whose widths the terminal uses. */
  unicodeVersion = '6';
  element: HTMLElement | null = null;
  disposed = false;
  /** Calls of focus(); the input element takes the focus only where a browser's would. */
  focused = 0;
  input: HTMLTextAreaElement | null = null;
  resets = 0;
  selection = '';
  keyHandler: ((event: KeyboardEvent) => boolean) | null = null;
  private readonly m_dataListeners = new Set<Listener<string>>();

  /**
   * xterm's core, as far as the page reaches into it: its synchronous write, and the state that a
   * screen kept as text sets again (all at rest).
   */
  readonly _core = {
    writeSync: (data: string) => this.write(data),
    // Its scroll region is the whole screen, whatever its size.
    buffer: Object.defineProperty({ scrollTop: 0, x: 0, y: 0 }, 'scrollBottom', { get: () => this.rows - 1 }),
    coreService: { isCursorHidden: false, decPrivateModes: { origin: false } },
    coreMouseService: { activeEncoding: 'DEFAULT' },
    _charsetService: { glevel: 0, charset: undefined },
  };

  constructor(options: Record<string, unknown> = {}) {
    this.options = { ...options };
    Terminal.live.push(this);
  }

  loadAddon(addon: { activate(terminal: Terminal): void }): void {
    addon.activate(this);
  }

  open(parent: HTMLElement): void {
    this.element = document.createElement('div');
    // xterm's own class too: the page tells a terminal's keys by it.
    this.element.className = 'fake-xterm xterm';
    // xterm's input element, which its focus() focuses (not named as xterm's: the page's own
    // handling of that one is not part of this fake).
    this.input = document.createElement('textarea');
    this.element.appendChild(this.input);
    parent.appendChild(this.element);
  }

  write(data: string, callback?: () => void): void {
    // An empty write only waits for the parse of what came before.
    if (data !== '') this.writes.push(data);
    callback?.();
  }

  resize(cols: number, rows: number): void {
    this.cols = cols;
    this.rows = rows;
  }

  onTitleChange(): { dispose(): void } {
    return { dispose: () => undefined };
  }

  paste(data: string): void {
    this.pastes.push(data);
  }

  onData(listener: Listener<string>): { dispose(): void } {
    this.m_dataListeners.add(listener);
    return { dispose: () => this.m_dataListeners.delete(listener) };
  }

  attachCustomKeyEventHandler(handler: (event: KeyboardEvent) => boolean): void {
    this.keyHandler = handler;
  }

  /** What the terminal sends when the user types `data`. */
  type(data: string): void {
    for (const listener of [...this.m_dataListeners]) listener(data);
  }

  /** A key event as xterm sees it; answers whether xterm would handle it itself. */
  key(init: KeyboardEventInit & { type?: string }): boolean {
    const event = new KeyboardEvent(init.type ?? 'keydown', init);
    // As from xterm's input element, inside the terminal.
    if (this.element) Object.defineProperty(event, 'target', { value: this.element });
    return this.keyHandler ? this.keyHandler(event) : true;
  }

  focus(): void {
    this.focused += 1;
    // A browser focuses no element that is hidden or out of the page.
    let shown = this.input?.isConnected === true;
    for (let element = this.input?.parentElement ?? null; shown && element; element = element.parentElement) {
      shown = element.style.visibility !== 'hidden' && element.style.display !== 'none';
    }
    if (shown) this.input?.focus();
  }

  hasSelection(): boolean {
    return this.selection.length > 0;
  }

  getSelection(): string {
    return this.selection;
  }

  selectAll(): void {
    this.selection = '<all>';
  }

  reset(): void {
    this.resets += 1;
    this.writes.length = 0;
  }

  dispose(): void {
    this.disposed = true;
    this.element?.remove();
    this.m_dataListeners.clear();
  }

  /** Everything written so far as one text. */
  get text(): string {
    return this.writes.join('');
  }

  static latest(): Terminal {
    return Terminal.live[Terminal.live.length - 1];
  }
}

export class FitAddon {
  private m_terminal: Terminal | null = null;
  activate(terminal: Terminal): void {
    this.m_terminal = terminal;
  }
  proposeDimensions(): { cols: number; rows: number } {
    return { ...fitSize };
  }
  fit(): void {
    if (!this.m_terminal) return;
    this.m_terminal.cols = fitSize.cols;
    this.m_terminal.rows = fitSize.rows;
  }
  dispose(): void {}
}

export class SerializeAddon {
  private m_terminal: Terminal | null = null;
  activate(terminal: Terminal): void {
    this.m_terminal = terminal;
  }
  /** The screen alone (no scrollback) is told apart from the whole snapshot by its prefix. */
  serialize(options?: { scrollback?: number }): string {
    return `${options?.scrollback === 0 ? 'screen' : 'snapshot'}:${this.m_terminal?.text ?? ''}`;
  }
  dispose(): void {}
}

export class UnicodeGraphemesAddon {
  activate(terminal: Terminal): void {
    terminal.unicodeVersion = '15-graphemes';
  }
  dispose(): void {}
}

/** A ResizeObserver whose callbacks run when the test calls `resizeAll`. */
export class TestResizeObserver {
  static readonly live = new Set<TestResizeObserver>();
  constructor(private readonly m_callback: () => void) {}
  observe(): void {
    TestResizeObserver.live.add(this);
  }
  unobserve(): void {}
  disconnect(): void {
    TestResizeObserver.live.delete(this);
  }
  static resizeAll(): void {
    for (const observer of [...TestResizeObserver.live]) observer.m_callback();
  }
}

/** Installs the ResizeObserver stand-in and animation frames that run on the next timer tick. */
export function installLayoutFakes(): void {
  globalThis.ResizeObserver = TestResizeObserver as unknown as typeof ResizeObserver;
  globalThis.requestAnimationFrame = (callback: FrameRequestCallback) =>
    setTimeout(() => callback(performance.now()), 0) as unknown as number;
  globalThis.cancelAnimationFrame = (handle: number) => clearTimeout(handle);
}

/** Forgets every terminal and observer between tests. */
export function resetFakes(): void {
  Terminal.live.length = 0;
  TestResizeObserver.live.clear();
  fitSize.cols = 80;
  fitSize.rows = 24;
}
