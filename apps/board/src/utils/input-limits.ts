// The bounds of everything the page reads from outside (one place, so a
// limit is changed once and its tests follow).

export const KiB = 1024;
export const MiB = 1024 * KiB;

// "4 MiB", "64 KiB", "512 bytes": a limit as the messages name it.
export function sizeText(bytes: number): string {
  if (bytes >= MiB && bytes % MiB === 0) return `${bytes / MiB} MiB`;
  if (bytes >= KiB && bytes % KiB === 0) return `${bytes / KiB} KiB`;
  return `${bytes} bytes`;
}

// ---- Daemons: HTTP answers and server-sent streams ----
// One JSON answer of a daemon, in bytes of its body.
export const daemonAnswerLimit = 4 * MiB;
// One line of a server-sent stream, line end excluded, in characters.
export const sseLineLimit = MiB;
// The data of one server-sent event (its data lines joined), in characters.
export const sseEventDataLimit = MiB;
