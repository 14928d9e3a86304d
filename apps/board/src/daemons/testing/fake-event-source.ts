// A stand-in for the web view's EventSource, installed as the global one.
export class FakeEventSource {
  static readonly CONNECTING = 0;
  static readonly OPEN = 1;
  static readonly CLOSED = 2;
  static made: FakeEventSource[] = [];
  readyState = FakeEventSource.CONNECTING;
  onopen: (() => void) | null = null;
  onerror: (() => void) | null = null;
  private readonly listeners = new Map<string, ((e: { data: string }) => void)[]>();

  constructor(readonly url: string) {
    FakeEventSource.made.push(this);
  }

  addEventListener(name: string, fn: (e: { data: string }) => void) {
    this.listeners.set(name, [...(this.listeners.get(name) ?? []), fn]);
  }

  close() {
    this.readyState = FakeEventSource.CLOSED;
  }

  open() {
    this.readyState = FakeEventSource.OPEN;
    this.onopen?.();
  }

  send(name: string, data: string) {
    if (this.readyState === FakeEventSource.CLOSED) return;
    for (const fn of this.listeners.get(name) ?? []) fn({ data });
  }

  // A dropped connection the client retries, or a refusal it gives up on.
  fail(givesUp = false) {
    this.readyState = givesUp ? FakeEventSource.CLOSED : FakeEventSource.CONNECTING;
    this.onerror?.();
  }

  /** The streams still open whose address contains the text. */
  static open(urlPart = ""): FakeEventSource[] {
    return FakeEventSource.made.filter((s) => s.readyState !== FakeEventSource.CLOSED && s.url.includes(urlPart));
  }
}

/** Makes FakeEventSource the global EventSource for the test; undo with vi.unstubAllGlobals(). */
export function installFakeEventSource(): typeof FakeEventSource {
  FakeEventSource.made = [];
  vi.stubGlobal("EventSource", FakeEventSource);
  return FakeEventSource;
}
