// The dispatch daemon's HTTP client. Every call answers a Result; nothing throws.
import { parseJson, parseJsonInSlices } from "../bridge/json";
import { hasBooleans, hasStrings, isArrayOf, isObject, type Guard } from "../bridge/guards";
import { err, errorMessage, failWith, ok, type Result } from "../bridge/result";
import { daemonAnswerTimeoutMs } from "../utils/input-limits";
import { AnswerTooLargeError, readAnswerText } from "./answer-body";
import { DaemonTimeoutError, daemonTimeoutText } from "./sse";
import { defaultDaemonPorts } from "./ports";
import {
  isDispatchJob,
  isHeldSession,
  isWorkerEvent,
  sessionErrorReasons,
  type DispatchJob,
  type EnqueueOptions,
  type HeldSession,
  type SessionError,
  type SessionErrorReason,
  type WorkerEvent,
} from "./dispatch-types";
import { subscribeJobEvents, type JobEvent, type JobEventFilter } from "./job-stream";
import { sessionEvents, type SessionEvent } from "./session-stream";
import type { StreamRules } from "./stream-lifecycle";

export interface DispatchClientOptions {
  endpoint?: string;
  // A fixed token, or an operation asked before every request.
  token?: string | null | (() => string | null);
  fetch?: typeof fetch;
  sessionRejoin?: { pollMs?: number; windowMs?: number };
  // Overrides of the held session stream's reconnect rules.
  sessionReconnect?: Partial<StreamRules>;
  // How long a request may wait for its whole answer.
  timeoutMs?: number;
  // Told after each request whether the daemon answered it in time, with the request's label.
  onAnswer?: (answered: boolean, request: string) => void;
}

export interface DispatchListFilter {
  statuses?: readonly string[];
  caller?: string;
  projectId?: string;
  contextId?: string;
  limit?: number;
}

export interface DispatchHttpClient {
  readonly endpoint: string;
  enqueue(payload: unknown, options?: EnqueueOptions): Promise<Result<{ jobId: string }>>;
  status(id: string): Promise<Result<DispatchJob>>;
  cancel(id: string): Promise<Result<{ id: string; status: string; alreadyTerminal?: unknown }>>;
  force(id: string): Promise<Result<{ id: string; status: "queued"; force: true }>>;
  overrideConflict(id: string): Promise<Result<{ id: string; status: "queued"; conflictOverride: true }>>;
  health(): Promise<Result<{ running: boolean } & Record<string, unknown>>>;
  list(filter?: DispatchListFilter): Promise<Result<DispatchJob[]>>;
  logs(id: string, tail?: number): Promise<Result<WorkerEvent[]>>;
  openSession(body: unknown): Promise<Result<HeldSession, SessionError>>;
  postMessage(id: string, text: string): Promise<Result<HeldSession, SessionError>>;
  getSession(id: string): Promise<Result<HeldSession, SessionError>>;
  closeSession(id: string): Promise<Result<HeldSession, SessionError>>;
  subscribe(filter?: JobEventFilter, signal?: AbortSignal): AsyncGenerator<JobEvent, void, undefined>;
  // `onProblem` hears why the stream is not open, in words, and null once it is again.
  sessionEvents(id: string, signal?: AbortSignal, onProblem?: (problem: string | null) => void): AsyncGenerator<SessionEvent, void, undefined>;
  // Not offered over HTTP; they throw at once.
  events(): never;
  crashes(): never;
  forget(): never;
  stats(): never;
}

const segment = (id: string) => encodeURIComponent(id);

interface JobRequest<T> {
  method: "GET" | "POST";
  path: string;
  label: string;
  query?: Record<string, string | undefined>;
  body?: unknown;
  // The id named in "job not found" on a 404.
  notFoundId?: string;
  guard: Guard<T>;
}

function parseBody(text: string): { json: boolean; value: unknown } {
  return bodyOf(parseJson(text));
}

const bodyOf = (parsed: Result<unknown>): { json: boolean; value: unknown } => (parsed.ok ? { json: true, value: parsed.value } : { json: false, value: null });

export function createDispatchHttpClient(options: DispatchClientOptions = {}): DispatchHttpClient {
  const endpoint = options.endpoint ?? `http://127.0.0.1:${defaultDaemonPorts.dispatch}`;
  const fetcher = options.fetch ?? ((input, init) => fetch(input, init));
  const tokenOption = options.token;
  const token = (): string | null => (typeof tokenOption === "function" ? tokenOption() : (tokenOption ?? null));
  const tokenHeader = (): Record<string, string> => {
    const value = token();
    return value ? { "x-orlim-daemon-token": value } : {};
  };
  const timeoutMs = options.timeoutMs ?? daemonAnswerTimeoutMs;
  const noteAnswer = (answered: boolean, request: string) => options.onAnswer?.(answered, request);

  // The answer's status and text, read within the time limit; a request past
  // it is aborted and fails with DaemonTimeoutError.
  // `head` gets the status as soon as it arrives.
  async function exchange(
    label: string,
    url: string,
    init: RequestInit,
    head: { status: number } = { status: 0 },
  ): Promise<{ status: number; text: string }> {
    const controller = new AbortController();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const late = new Promise<never>((_, reject) => {
      timer = setTimeout(() => {
        controller.abort();
        reject(new DaemonTimeoutError(daemonTimeoutText("dispatch", timeoutMs), timeoutMs));
      }, timeoutMs);
    });
    try {
      const work = (async () => {
        const response = await fetcher(url, { ...init, signal: controller.signal });
        head.status = response.status;
        return { status: response.status, text: await readAnswerText(response) };
      })();
      // Its abort after the time limit is no failure of its own.
      work.catch(() => undefined);
      const answer = await Promise.race([work, late]);
      noteAnswer(true, label);
      return answer;
    } catch (error) {
      noteAnswer(!(error instanceof DaemonTimeoutError), label);
      throw error;
    } finally {
      clearTimeout(timer);
      late.catch(() => undefined);
    }
  }

  const address = (path: string, query: Record<string, string | undefined> = {}) => {
    const url = new URL(path, endpoint);
    for (const [key, value] of Object.entries(query)) if (value !== undefined) url.searchParams.append(key, value);
    return url.toString();
  };

  async function job<T>(request: JobRequest<T>): Promise<Result<T>> {
    const headers = tokenHeader();
    if (request.body !== undefined) headers["content-type"] = "application/json";
    let status: number;
    let text: string;
    try {
      ({ status, text } = await exchange(request.label, address(request.path, request.query), {
        method: request.method,
        headers,
        ...(request.body !== undefined ? { body: JSON.stringify(request.body) } : {}),
      }));
    } catch (error) {
      if (error instanceof DaemonTimeoutError) return failWith(`dispatch ${request.label} failed: ${error.message}`);
      if (error instanceof AnswerTooLargeError) return failWith(`dispatch ${request.label} failed: ${error.message}`);
      return failWith(`dispatch ${request.label} failed: could not reach ${endpoint}: ${errorMessage(error)}`, error);
    }
    // A whole list is read in slices, the page drawing between them.
    const body = bodyOf(await parseJsonInSlices(text));
    if (status >= 200 && status < 300) {
      if (!body.json || !request.guard(body.value)) return failWith(`dispatch ${request.label} printed an unrecognised report`);
      return ok(body.value);
    }
    if (status === 404 && request.notFoundId !== undefined) return failWith(`job not found: ${request.notFoundId}`);
    const detail =
      body.json && hasStrings(body.value, "error") ? body.value.error : text.trim();
    return failWith(`dispatch ${request.label} failed (HTTP ${status}): ${detail}`);
  }

  async function session(method: "GET" | "POST", path: string, expected: number, body?: unknown) {
    const head = { status: 0 };
    let status: number;
    let text: string;
    try {
      ({ status, text } = await exchange(
        `${method} ${path.replace(/^\/sessions\/[^/]+/, "/sessions/{id}")}`,
        address(path),
        {
          method,
          headers: { "content-type": "application/json", ...tokenHeader() },
          ...(body !== undefined ? { body: JSON.stringify(body) } : {}),
        },
        head,
      ));
    } catch (error) {
      if (error instanceof DaemonTimeoutError) return err<SessionError>({ status: 0, message: error.message });
      // An answer over the limit keeps its status: it is no unreachable daemon to wait for.
      if (error instanceof AnswerTooLargeError)
        return err<SessionError>({ status: head.status, message: `dispatch failed for ${path}: ${error.message}` });
      return err<SessionError>({ status: 0, message: `dispatch is unreachable: ${errorMessage(error)}` });
    }
    const parsed = parseBody(text).value;
    if (status !== expected) return err(sessionErrorFrom(status, parsed));
    if (!isHeldSession(parsed))
      return err<SessionError>({ status, message: `dispatch printed an unrecognised session status for ${path}` });
    return ok(parsed);
  }

  const refuse = (name: string): never => {
    throw new Error(`${name} is not available over HTTP, use the CLI client (createClient)`);
  };

  const client: DispatchHttpClient = {
    endpoint,
    async enqueue(payload, opts = {}) {
      if (opts.priority !== undefined && !(Number.isInteger(opts.priority) && opts.priority >= 1 && opts.priority <= 5))
        return failWith(`priority must be 1..5 (got ${opts.priority})`);
      const body: Record<string, unknown> = {};
      for (const key of ["caller", "callerJobId", "priority", "plannedDependents", "force", "socket", "contextId"] as const)
        if (opts[key] !== undefined) body[key] = opts[key];
      body.payload = payload;
      return job({ method: "POST", path: "/jobs", label: "enqueue", body, guard: (v) => hasStrings(v, "jobId") });
    },
    status: (id) => job({ method: "GET", path: `/jobs/${segment(id)}`, label: "status", notFoundId: id, guard: isDispatchJob }),
    cancel: (id) =>
      job({
        method: "POST",
        path: `/jobs/${segment(id)}/cancel`,
        label: "cancel",
        notFoundId: id,
        guard: (v): v is { id: string; status: string } => hasStrings(v, "id", "status"),
      }),
    force: (id) =>
      job({
        method: "POST",
        path: `/jobs/${segment(id)}/force`,
        label: "force",
        notFoundId: id,
        guard: (v): v is { id: string; status: "queued"; force: true } =>
          hasStrings(v, "id", "status") && v.status === "queued" && (v as { force?: unknown }).force === true,
      }),
    overrideConflict: (id) =>
      job({
        method: "POST",
        path: `/jobs/${segment(id)}/override-conflict`,
        label: "override-conflict",
        notFoundId: id,
        guard: (v): v is { id: string; status: "queued"; conflictOverride: true } =>
          hasStrings(v, "id", "status") &&
          v.status === "queued" &&
          (v as { conflictOverride?: unknown }).conflictOverride === true,
      }),
    health: () =>
      job({
        method: "GET",
        path: "/health",
        label: "health",
        guard: (v): v is { running: boolean } & Record<string, unknown> => hasBooleans(v, "running"),
      }),
    list: (filter = {}) =>
      job({
        method: "GET",
        path: "/jobs",
        label: "list",
        query: {
          statuses: filter.statuses && filter.statuses.length > 0 ? filter.statuses.join(",") : undefined,
          caller: filter.caller,
          projectId: filter.projectId,
          contextId: filter.contextId,
          limit: filter.limit === undefined ? undefined : String(filter.limit),
        },
        guard: (v): v is DispatchJob[] => isArrayOf(v, isDispatchJob),
      }),
    logs: (id, tail) =>
      job({
        method: "GET",
        path: `/jobs/${segment(id)}/logs`,
        label: "logs",
        query: { tail: tail === undefined ? undefined : String(tail) },
        notFoundId: id,
        guard: (v): v is WorkerEvent[] => isArrayOf(v, isWorkerEvent),
      }),
    openSession: (body) => session("POST", "/sessions", 200, body),
    postMessage: (id, text) => session("POST", `/sessions/${segment(id)}/messages`, 202, { text }),
    getSession: (id) => session("GET", `/sessions/${segment(id)}`, 200),
    closeSession: (id) => session("POST", `/sessions/${segment(id)}/close`, 200),
    subscribe: (filter = {}, signal) => subscribeJobEvents({ endpoint, token, fetch: fetcher, filter, signal }),
    sessionEvents: (id, signal, onProblem) =>
      sessionEvents({
        endpoint,
        headers: tokenHeader,
        fetch: fetcher,
        id,
        signal,
        ...(onProblem ? { onProblem } : {}),
        ...(options.sessionReconnect ? { rules: options.sessionReconnect } : {}),
        getSession: (sessionId) => client.getSession(sessionId),
        pollMs: options.sessionRejoin?.pollMs ?? 1000,
        windowMs: options.sessionRejoin?.windowMs ?? 300_000,
      }),
    events: () => refuse("events"),
    crashes: () => refuse("crashes"),
    forget: () => refuse("forget"),
    stats: () => refuse("stats"),
  };
  return client;
}

export function sessionErrorFrom(status: number, body: unknown): SessionError {
  const out: SessionError = {
    status,
    message: hasStrings(body, "error") ? body.error : `HTTP ${status}`,
  };
  if (!isObject(body)) return out;
  if (typeof body.reason === "string" && (sessionErrorReasons as readonly string[]).includes(body.reason))
    out.reason = body.reason as SessionErrorReason;
  if (Object.hasOwn(body, "resumeSessionId") && (body.resumeSessionId === null || typeof body.resumeSessionId === "string"))
    out.resumeSessionId = body.resumeSessionId;
  if (Object.hasOwn(body, "exitCode") && (body.exitCode === null || typeof body.exitCode === "number"))
    out.exitCode = body.exitCode;
  if (typeof body.tail === "string") out.tail = body.tail;
  return out;
}
