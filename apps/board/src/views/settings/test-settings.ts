// Schemas and stored values for the view's tests, and the answer of each app's settings program.
import { printed, type ScriptedRun } from "../../services/testing/fake-runner";

const storedSecret = "postgres://op:hunter2@db.internal/orlim";

export const settingsSchemas: Record<string, object[]> = {
  orlim: [
    { key: "databaseMode", flag: "--database-mode", label: "Database", type: "enum", default: "local", options: ["local", "remote"] },
    { key: "databaseUrl", flag: "--database-url", label: "Database URL", type: "text", default: "", writeOnly: true, visibleWhen: { key: "databaseMode", equals: "remote" } },
  ],
  dispatch: [{ key: "maxSlots", flag: "--max-slots", label: "Concurrent workers", type: "number", default: 4, min: 1, integer: true }],
};

const storedSettings: Record<string, object> = { orlim: { databaseMode: "remote", databaseUrl: storedSecret }, dispatch: { maxSlots: 4 } };

/** `settings describe`, `settings get` and a save, as one app's program answers them. */
export function settingsAnswer(app: string, args: string[]): ScriptedRun {
  if (args[1] === "describe") return printed({ settings: settingsSchemas[app] ?? [] });
  if (args[1] === "get") return printed(storedSettings[app] ?? {});
  return printed({ saved: true });
}
