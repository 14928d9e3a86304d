// One run of an orchestrator program.
export interface CliResult {
  // Null when the program did not start or was ended by a signal.
  code: number | null;
  stdout: string;
  stderr: string;
}

export function exitStatusText(code: number | null): string {
  return code === null ? "signalled" : `exit ${code}`;
}
