// Where the daemons listen: one loopback port per daemon, settable by the operator.
import { invoke } from "../bridge/native";

export type DaemonName = "dispatch" | "scheduler" | "sequence" | "messaging";

export const defaultDaemonPorts: Readonly<Record<DaemonName, number>> = {
  dispatch: 9790,
  scheduler: 9791,
  sequence: 9792,
  messaging: 9794,
};

const daemonNames = Object.keys(defaultDaemonPorts) as DaemonName[];
let ports: Record<DaemonName, number> = { ...defaultDaemonPorts };

// An override counts only as a whole TCP port number; anything else keeps the default.
export function parsePortOverride(reply: unknown): number | null {
  if (typeof reply !== "string") return null;
  const text = reply.trim();
  if (!/^\d+$/.test(text)) return null;
  const port = Number(text);
  return port >= 1 && port <= 65535 ? port : null;
}

// Never fails; each daemon falls back to its default on its own.
export async function loadDaemonPorts(): Promise<void> {
  const answers = await Promise.all(
    daemonNames.map(async (daemon) => {
      try {
        return parsePortOverride(await invoke("orlim_daemon_port_override", { daemon })) ?? defaultDaemonPorts[daemon];
      } catch {
        return defaultDaemonPorts[daemon];
      }
    }),
  );
  const table = { ...defaultDaemonPorts };
  daemonNames.forEach((daemon, i) => {
    table[daemon] = answers[i] ?? defaultDaemonPorts[daemon];
  });
  ports = table;
}

export function daemonPort(daemon: DaemonName): number {
  return ports[daemon];
}

export function daemonBaseUrl(daemon: DaemonName): string {
  return `http://127.0.0.1:${daemonPort(daemon)}`;
}

// The token goes last, or, when an extra parameter is named `token`, takes its place.
export function daemonEventsUrl(
  daemon: DaemonName,
  token: string | null,
  extra: Readonly<Record<string, string | undefined>> = {},
): string {
  const query = new URLSearchParams();
  for (const [key, value] of Object.entries(extra)) if (value !== undefined) query.append(key, value);
  if (token) query.set("token", token);
  const text = query.toString();
  return `${daemonBaseUrl(daemon)}/events${text === "" ? "" : `?${text}`}`;
}
