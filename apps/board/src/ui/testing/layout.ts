// jsdom lays nothing out: every box is 0 pixels high, so a virtualised list
// would draw next to nothing. Under test, a list's scroll box is `viewport`
// pixels high and each measured row `row` pixels; a test may change both.
export const testLayout = { viewport: 1000, width: 1000, row: 40 };

const defaults = { ...testLayout };

export function resetTestLayout(): void {
  Object.assign(testLayout, defaults);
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
  sized("scrollHeight", (el) => (el.hasAttribute("data-virtual-scroll") ? Number.parseFloat((el.firstElementChild as HTMLElement | null)?.style.height ?? "") || 0 : null));
  sized("offsetHeight", (el) => (el.hasAttribute("data-row-index") ? testLayout.row : null));
  // Scrolling a box moves its offset at once and says so, as a browser's instant scroll does.
  Element.prototype.scrollTo = function scrollTo(this: Element, options?: ScrollToOptions | number, y?: number) {
    const top = typeof options === "number" ? y : options?.top;
    if (top === undefined) return;
    this.scrollTop = Math.max(0, top);
    this.dispatchEvent(new Event("scroll"));
  };
}
