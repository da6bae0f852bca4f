// jsdom has no ResizeObserver. This stand-in records what is observed and lets a test report a
// new size for an element, as the browser would after a layout.
type Callback = (entries: ResizeObserverEntry[], observer: ResizeObserver) => void;

export class FakeResizeObserver {
  static readonly live = new Set<FakeResizeObserver>();
  private readonly m_targets = new Set<Element>();

  constructor(private readonly m_callback: Callback) {
    FakeResizeObserver.live.add(this);
  }

  observe(target: Element): void {
    this.m_targets.add(target);
  }

  unobserve(target: Element): void {
    this.m_targets.delete(target);
  }

  disconnect(): void {
    this.m_targets.clear();
    FakeResizeObserver.live.delete(this);
  }

  /** Tells every observer of the element that it now has this size. */
  static resize(target: Element, width: number, height: number): void {
    for (const observer of [...FakeResizeObserver.live]) {
      if (!observer.m_targets.has(target)) continue;
      const entry = { target, contentRect: { width, height } } as unknown as ResizeObserverEntry;
      observer.m_callback([entry], observer as unknown as ResizeObserver);
    }
  }

  static observing(target: Element): boolean {
    return [...FakeResizeObserver.live].some((observer) => observer.m_targets.has(target));
  }
}

export function installFakeResizeObserver(): void {
  globalThis.ResizeObserver = FakeResizeObserver as unknown as typeof ResizeObserver;
}
