// How much of each outside input the page keeps: every input has a bound,
// named here.

// --- Native inputs the page shows (setup log, files read for the page) ---

/**
 * Characters of a setup, WSL bootstrap or upgrade log the page keeps: the
 * program output limit (the native side ends a run past it), so the whole log
 * of a run is kept; only past it are the first lines let go, and counted.
 */
export const SETUP_LOG_CHARS = 64 * 1024 * 1024;

/** Characters of a document body the library's detail renders; a longer body is not shown. */
export const SHOWN_TEXT_CHARS = 4 * 1024 * 1024;

/**
 * Whether a file read failed because the board does not show such a file (over
 * the native side's size limit, or not text): the views say so in the text's place.
 */
export function isNotShownFileRefusal(message: string): boolean {
  return / is [\d.]+ (MiB|KiB|bytes?); files over [\d.]+ (MiB|KiB|bytes?) are not shown$/.test(message) || / holds NUL bytes: it is not text and is not shown$/.test(message);
}

/** The size of a text as a person reads it, as the native side writes sizes ("4.1 MiB"). */
export function textSize(chars: number): string {
  const mib = 1024 * 1024;
  if (chars >= mib) return chars % mib === 0 ? `${chars / mib} MiB` : `${(Math.ceil((chars * 10) / mib) / 10).toFixed(1)} MiB`;
  return chars >= 1024 && chars % 1024 === 0 ? `${chars / 1024} KiB` : `${chars} ${chars === 1 ? "byte" : "bytes"}`;
}

// --- Daemons: HTTP answers and server-sent streams ---

const MiB = 1024 * 1024;

/** One JSON answer of a daemon, in bytes of its body. */
export const daemonAnswerLimit = 4 * MiB;

/** One line of a server-sent stream, its line end left out, in characters. */
export const sseLineLimit = MiB;

/** The data of one server-sent event (its data lines joined), in characters. */
export const sseEventDataLimit = MiB;

/**
 * How long a stream may fill every frame with as many events as are held for
 * one frame before it is dropped as a flood, in ms: the web view buffers what
 * the page has not read yet, so holding the reading does not bound memory.
 */
export const sseFloodMs = 3000;

/** How long a daemon has to answer a request (for a stream: to send the answer's head), in ms. */
export const daemonAnswerTimeoutMs = 10_000;

// --- Programs: the three kinds of limit ---

/**
 * Every program run the page starts is one of three kinds, and its limit says
 * only what happened:
 * - an answer: the page waits for the run's output (a read, a check, an action,
 *   an upgrade). The shell ends the run, with what it started, at its time
 *   limit, and the run fails with "did not answer". A read or a check must be
 *   short; an action may do real work; an upgrade or a restart of the whole
 *   stack may take minutes.
 * - a long run that streams its lines (the developer tools' rebuild): ended
 *   only after a stretch with no output (`idle`), under a ceiling of hours.
 * - a launch that hands over (a terminal): the launcher is waited for this
 *   long; one still running then has handed over, and what it launched is
 *   never ended by the board.
 * The native side holds every run to a ceiling of its own too.
 */
export const programTimeLimitMs = {
  answer: { read: 30_000, action: 120_000, long: 900_000 },
  stream: { idle: 600_000, ceiling: 4 * 3_600_000 },
  launch: 5_000,
} as const;

export type AnswerKind = keyof typeof programTimeLimitMs.answer;

// Commands that only read: the first argument, or the first two where the
// first names a group ("settings get").
const readCommands = new Set([
  "list", "get", "show", "stats", "status", "check", "queue", "describe", "history", "runs", "ledger",
  "decision", "bindings", "models", "version", "find-by-source-ref", "gate-form", "gate-brief", "source",
  "export", "validate", "terminal", "received", "inbox", "questions", "search", "hits", "chat-context",
  "settings get", "settings describe", "context list", "supervisor status", "circuit status",
]);
const longCommands = new Set([
  "orlim update", "orlim supervisor start", "orlim supervisor stop", "orlim supervisor restart",
  "foreman up", "foreman down", "foreman restart", "foreman doctor",
]);

/** What an answer of `orlim-<app>` (or `orlim`) with these arguments is: a read, an action or a long job. */
export function answerKind(app: string, args: readonly string[]): AnswerKind {
  const [first = "", second = ""] = args;
  const two = `${first} ${second}`;
  if (longCommands.has(`${app} ${first}`) || longCommands.has(`${app} ${two}`)) return "long";
  return readCommands.has(two) || readCommands.has(first) ? "read" : "action";
}

/** A limit in seconds as the messages write it: "30 s", "1.5 s". */
export function secondsText(ms: number): string {
  return `${Number((ms / 1000).toFixed(1))} s`;
}

/** A run as its limit's texts name it: the program and its command ("orlim-scheduler list"). */
export function programLabel(program: string, args: readonly string[]): string {
  return `${program} ${(args[0] ?? "").trim()}`.trim();
}

/** What a program run ended at its time limit says: "<program> <command> did not answer within N s". */
export function unansweredText(program: string, args: readonly string[], limitMs: number): string {
  return `${programLabel(program, args)} did not answer within ${secondsText(limitMs)}`;
}

/** How long a repeated read may be out before the view says so, beside what it shows, in ms. */
export const slowReadMs = 10_000;

/** What a view says of a read out past `slowReadMs`: "<program> <command> has not answered for 10 s". */
export function slowReadText(label: string | null): string {
  return `${label ?? "the read"} has not answered for ${secondsText(slowReadMs)}`;
}
