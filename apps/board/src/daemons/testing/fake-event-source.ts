// A stand-in for the daemons' event streams, answering the live stream
// client's requests for an `/events` address through the global fetch (other
// addresses go to the fetch that was there before). Each request is one
// FakeEventSource: the test opens it, sends events on its body, or fails it.
const encoder = new TextEncoder();

// Lets the client's reading and its frame hand-over run (promises only, so
// also under fake timers).
export async function settle(): Promise<void> {
  for (let i = 0; i < 50; i++) await Promise.resolve();
}

export class FakeEventSource {
  static readonly CONNECTING = 0;
  static readonly OPEN = 1;
  static readonly CLOSED = 2;
  static made: FakeEventSource[] = [];
  readyState = FakeEventSource.CONNECTING;
  readonly headers: Record<string, string>;
  private controller: ReadableStreamDefaultController<Uint8Array> | null = null;
  private answer!: (response: Response) => void;
  private refuse!: (error: Error) => void;
  readonly response: Promise<Response>;

  constructor(
    readonly url: string,
    init: RequestInit = {},
  ) {
    this.headers = Object.fromEntries(new Headers(init.headers).entries());
    this.response = new Promise((resolve, reject) => {
      this.answer = resolve;
      this.refuse = reject;
    });
    const onAbort = () => {
      this.refuse(new DOMException("aborted", "AbortError"));
      this.close();
    };
    if (init.signal?.aborted) onAbort();
    else init.signal?.addEventListener("abort", onAbort, { once: true });
    FakeEventSource.made.push(this);
  }

  close() {
    if (this.readyState === FakeEventSource.CLOSED) return;
    this.readyState = FakeEventSource.CLOSED;
    try {
      this.controller?.close();
    } catch {
      // Already errored or closed by the reader.
    }
  }

  // Answers 200 with an event stream whose body the test writes.
  open(): Promise<void> {
    if (this.readyState !== FakeEventSource.CONNECTING) return settle();
    this.readyState = FakeEventSource.OPEN;
    const body = new ReadableStream<Uint8Array>({
      start: (controller) => {
        this.controller = controller;
      },
      cancel: () => {
        this.readyState = FakeEventSource.CLOSED;
      },
    });
    this.answer(new Response(body, { status: 200, headers: { "content-type": "text/event-stream" } }));
    return settle();
  }

  // Opens the stream first when the test did not.
  write(text: string): Promise<void> {
    if (this.readyState === FakeEventSource.CONNECTING) void this.open();
    if (this.readyState === FakeEventSource.OPEN) this.controller?.enqueue(encoder.encode(text));
    return settle();
  }

  send(name: string, data: string): Promise<void> {
    return this.write(`event: ${name}\n${data.split("\n").map((line) => `data: ${line}\n`).join("")}\n`);
  }

  // A dropped connection the client retries, or (before it opened) a refusal.
  fail(givesUp = false): Promise<void> {
    if (this.readyState === FakeEventSource.CONNECTING) {
      if (givesUp) this.answer(new Response("refused", { status: 500 }));
      else this.refuse(new TypeError("Load failed"));
    } else this.controller?.error(new TypeError("connection lost"));
    this.readyState = FakeEventSource.CLOSED;
    return settle();
  }

  /** The streams still open whose address contains the text. */
  static open(urlPart = ""): FakeEventSource[] {
    return FakeEventSource.made.filter((s) => s.readyState !== FakeEventSource.CLOSED && s.url.includes(urlPart));
  }
}

/** Answers the event streams' requests for the test; undo with vi.unstubAllGlobals(). */
export function installFakeEventSource(): typeof FakeEventSource {
  FakeEventSource.made = [];
  const before = globalThis.fetch;
  vi.stubGlobal("fetch", (input: RequestInfo | URL, init?: RequestInit) => {
    const url = String(input instanceof Request ? input.url : input);
    if (new URL(url).pathname === "/events" && init?.headers && new Headers(init.headers).get("accept") === "text/event-stream")
      return new FakeEventSource(url, init).response;
    return before(input, init);
  });
  // Events are handed over at the next frame; here, at once after the reading.
  vi.stubGlobal("requestAnimationFrame", (run: FrameRequestCallback) => {
    queueMicrotask(() => run(0));
    return 0;
  });
  vi.stubGlobal("cancelAnimationFrame", () => undefined);
  return FakeEventSource;
}
