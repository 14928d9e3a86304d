// Whether each daemon answered its requests in time: a daemon that took a
// request and never answered is not shown as live until that request (by its
// label: "list", "health", ...) is answered again, whatever else it answers.
import type { DaemonName } from "./ports";

const silent = new Map<DaemonName, Set<string>>();
const listeners = new Set<() => void>();

export function noteDaemonAnswered(daemon: DaemonName, answered: boolean, request = ""): void {
  const unanswered = silent.get(daemon) ?? new Set<string>();
  if (unanswered.has(request) === !answered) return;
  if (answered) unanswered.delete(request);
  else unanswered.add(request);
  silent.set(daemon, unanswered);
  for (const listener of [...listeners]) listener();
}

export function daemonSilent(daemon: DaemonName): boolean {
  return (silent.get(daemon)?.size ?? 0) > 0;
}

export function subscribeDaemonAnswers(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
