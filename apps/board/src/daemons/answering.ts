// Whether each daemon answered its last request in time: a daemon that took a
// request and never answered is not shown as live.
import type { DaemonName } from "./ports";

const silent = new Set<DaemonName>();
const listeners = new Set<() => void>();

export function noteDaemonAnswered(daemon: DaemonName, answered: boolean): void {
  if (silent.has(daemon) === !answered) return;
  if (answered) silent.delete(daemon);
  else silent.add(daemon);
  for (const listener of [...listeners]) listener();
}

export function daemonSilent(daemon: DaemonName): boolean {
  return silent.has(daemon);
}

export function subscribeDaemonAnswers(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
