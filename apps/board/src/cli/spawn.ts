import { programTimeLimitMs } from "../utils/input-limits";
import { cliHost, type CliHost } from "./host";

export type CliStreamEvent =
  | { kind: "stdout" | "stderr"; line: string }
  | { kind: "close"; code: number | null };

// Starts a program without wrapping or environment and streams its lines to
// the callback until it closes. Resolves once the program runs; rejects when
// it cannot be started. A long run that streams: its limits are a stretch
// without output and a ceiling of hours.
export async function spawnProgram(
  program: string,
  args: readonly string[],
  onEvent: (event: CliStreamEvent) => void,
  host: CliHost = cliHost,
): Promise<void> {
  const { idle, ceiling } = programTimeLimitMs.stream;
  await host.ops.spawn(program, args, { idleMs: idle, timeoutMs: ceiling }, (event) => {
    switch (event.kind) {
      case "stdout":
      case "stderr":
        onEvent({ kind: event.kind, line: event.line });
        break;
      case "error":
        onEvent({ kind: "stderr", line: event.message });
        break;
      case "terminated":
        onEvent({ kind: "close", code: event.code });
        break;
    }
  });
}
