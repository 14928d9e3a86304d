// A scripted stand-in for fetch, recording each request it answers.
export interface FakeRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string | undefined;
  signal: AbortSignal | undefined;
}

export type FakeAnswer = Response | Error | ((request: FakeRequest) => Response | Error | Promise<Response | Error>);

export interface FakeFetch {
  fetch: typeof fetch;
  requests: FakeRequest[];
  // Answers, in order, the requests that follow; the last one repeats.
  answer(...answers: FakeAnswer[]): FakeFetch;
}

export function fakeFetch(): FakeFetch {
  const requests: FakeRequest[] = [];
  let queue: FakeAnswer[] = [];
  const self: FakeFetch = {
    requests,
    answer(...answers) {
      queue = answers;
      return self;
    },
    fetch: (async (input: RequestInfo | URL, init: RequestInit = {}) => {
      const request: FakeRequest = {
        url: String(input),
        method: init.method ?? "GET",
        headers: Object.fromEntries(new Headers(init.headers).entries()),
        body: typeof init.body === "string" ? init.body : undefined,
        signal: init.signal ?? undefined,
      };
      requests.push(request);
      const next = queue.length > 1 ? queue.shift() : queue[0];
      if (next === undefined) throw new TypeError("no answer scripted");
      const answer = typeof next === "function" ? await next(request) : next;
      if (answer instanceof Error) throw answer;
      return answer.bodyUsed ? answer.clone() : answer;
    }) as typeof fetch,
  };
  return self;
}

export function jsonResponse(status: number, body: unknown): Response {
  return new Response(typeof body === "string" ? body : JSON.stringify(body), { status });
}

// A streamed body delivered in exactly these chunks.
export function streamResponse(chunks: readonly (string | Uint8Array)[], status = 200): Response {
  const encoder = new TextEncoder();
  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      for (const chunk of chunks) controller.enqueue(typeof chunk === "string" ? encoder.encode(chunk) : chunk);
      controller.close();
    },
  });
  return new Response(body, { status, headers: { "content-type": "text/event-stream" } });
}
