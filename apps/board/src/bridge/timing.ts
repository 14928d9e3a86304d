// The timing hook the program runner calls at fixed points. It records
// nothing; a measuring hook can take its place without touching the runner.
export interface RunRecord {
  kind: "cli" | "cliJson" | "cliText";
  app: string;
  firstArg: string;
  program: string;
}

export interface RunTimer {
  mark(phase: string): void;
  done(record: RunRecord): void;
}

const idleTimer: RunTimer = { mark() {}, done() {} };

export function startTimer(): RunTimer {
  return idleTimer;
}

export function timingRecords(): readonly RunRecord[] {
  return [];
}

export async function flushTimings(): Promise<void> {}
