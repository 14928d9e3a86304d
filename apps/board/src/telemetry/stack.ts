import { scrubPath, type TelemetryRoots } from "./redact";

export interface StackFrame {
  filename: string;
  function?: string;
  lineno?: number;
  colno?: number;
  in_app: boolean;
}

function splitLocation(location: string): { file: string; line?: number; col?: number } {
  const bare = location.startsWith("file://") ? location.slice("file://".length) : location;
  const full = /^(.*):(\d+):(\d+)$/.exec(bare);
  if (full) return { file: full[1] ?? "", line: Number(full[2]), col: Number(full[3]) };
  const short = /^(.*):(\d+)$/.exec(bare);
  if (short) return { file: short[1] ?? "", line: Number(short[2]) };
  return { file: bare };
}

function frame(fn: string | undefined, location: string, roots: TelemetryRoots): StackFrame {
  const { file, line, col } = splitLocation(location);
  const filename = scrubPath(file, roots);
  const out: StackFrame = { filename, in_app: filename.startsWith("<orlim>") || filename.startsWith("/$bunfs/") };
  const name = fn?.replace(/^(?:async|new) /, "");
  if (name) out.function = name;
  if (line !== undefined) out.lineno = line;
  if (col !== undefined) out.colno = col;
  return out;
}

// Frames in the stack text's order, innermost first. Besides the "at ..."
// lines, the web view's own "function@location" lines are read too.
export function parseStack(stack: string, roots: TelemetryRoots): StackFrame[] {
  const frames: StackFrame[] = [];
  for (const raw of stack.split("\n")) {
    const line = raw.trim();
    const named = /^at\s+(.+?)\s+\((.+)\)$/.exec(line);
    if (named) {
      frames.push(frame(named[1], named[2] ?? "", roots));
      continue;
    }
    const bare = /^at\s+(.+)$/.exec(line);
    if (bare) {
      const location = bare[1] ?? "";
      if (splitLocation(location).line !== undefined) frames.push(frame(undefined, location, roots));
      continue;
    }
    const webkit = /^([^@]*)@(.+:\d+(?::\d+)?)$/.exec(line);
    if (webkit) frames.push(frame(webkit[1] || undefined, webkit[2] ?? "", roots));
  }
  return frames;
}
