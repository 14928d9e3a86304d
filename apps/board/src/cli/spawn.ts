import { cliHost, type CliHost } from "./host";

export type CliStreamEvent =
  | { kind: "stdout" | "stderr"; line: string }
  | { kind: "close"; code: number | null };

// Starts a program without wrapping or environment and streams its lines to
// the callback until it closes. Resolves once the program runs; rejects when
// it cannot be started.
export async function spawnProgram(
  program: string,
  args: readonly string[],
  onEvent: (event: CliStreamEvent) => void,
  host: CliHost = cliHost,
): Promise<void> {
  await host.ops.spawn(program, args, {}, (event) => {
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
