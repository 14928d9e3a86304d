// jsdom lays nothing out: every box is 0 pixels high, so a virtualised list
// would draw next to nothing. Under test, a list's scroll box is `viewport`
// pixels high and each measured row `row` pixels; a test may change both.
// `rowAt`, when set, gives the row at an index its own height instead.
export const testLayout: { viewport: number; width: number; row: number; rowAt?: (index: number) => number } = { viewport: 1000, width: 1000, row: 40 };

const defaults = { ...testLayout };

export function resetTestLayout(): void {
  Object.assign(testLayout, defaults);
  delete testLayout.rowAt;
}

function sized(name: "clientHeight" | "clientWidth" | "offsetHeight" | "scrollHeight", size: (element: HTMLElement) => number | null): void {
  const own = Object.getOwnPropertyDescriptor(HTMLElement.prototype, name) ?? Object.getOwnPropertyDescriptor(Element.prototype, name);
  Object.defineProperty(HTMLElement.prototype, name, {
    configurable: true,
    get(this: HTMLElement) {
      return size(this) ?? (own?.get?.call(this) as number | undefined) ?? 0;
    },
  });
}

export function installTestLayout(): void {
  sized("clientHeight", (el) => (el.hasAttribute("data-virtual-scroll") ? testLayout.viewport : null));
  sized("clientWidth", (el) => (el.hasAttribute("data-virtual-scroll") ? testLayout.width : null));
  // A box's content is as high as the virtualised list says its rows are.
  sized("scrollHeight", (el) => {
    if (!el.hasAttribute("data-virtual-scroll")) return null;
    const content = el.firstElementChild as HTMLElement | null;
    return Number.parseFloat(content?.style.height || content?.style.minHeight || "") || 0;
  });
  sized("offsetHeight", (el) => {
    const index = el.getAttribute("data-row-index");
    if (index === null) return null;
    return testLayout.rowAt ? testLayout.rowAt(Number(index)) : testLayout.row;
  });
  // A browser reports an observed element's size once it is laid out; here a
  // measured row reports its test height as soon as it is observed.
  if (typeof globalThis.ResizeObserver === "undefined") {
    globalThis.ResizeObserver = class {
      constructor(private readonly report: ResizeObserverCallback) {}
      observe(target: Element): void {
        if (!(target instanceof HTMLElement) || !target.hasAttribute("data-row-index")) return;
        const size = { blockSize: target.offsetHeight, inlineSize: testLayout.width };
        const entry = { target, borderBoxSize: [size], contentBoxSize: [size], devicePixelContentBoxSize: [size], contentRect: new DOMRect(0, 0, size.inlineSize, size.blockSize) };
        this.report([entry as unknown as ResizeObserverEntry], this as unknown as ResizeObserver);
      }
      unobserve(): void {}
      disconnect(): void {}
    } as unknown as typeof ResizeObserver;
  }
  // Scrolling a box moves its offset at once and says so, as a browser's instant scroll does.
  Element.prototype.scrollTo = function scrollTo(this: Element, options?: ScrollToOptions | number, y?: number) {
    const top = typeof options === "number" ? y : options?.top;
    if (top === undefined) return;
    this.scrollTop = Math.max(0, top);
    this.dispatchEvent(new Event("scroll"));
  };
}
