// Drafts an authoring agent edits: one folder per draft under the home's
// sequence-drafts folder, holding draft.yaml and session.json. Built over
// injected file operations so that it runs against any file system.
import { hasStrings, isObject } from "../../../bridge/guards";
import { errorMessage, err, ok, type Result } from "../../../bridge/result";
import type { SpecScope } from "../model";

export const DRAFT_MAX_AGE_MS = 10080 * 60_000;
// A draft this young is never reaped, whatever age the caller asks for.
export const DRAFT_MIN_REAP_AGE_MS = 60_000;
export const DRAFTS_FOLDER = "sequence-drafts";

export type DraftTarget = { kind: "new" } | { kind: "existing"; name: string; scope: SpecScope };

export type TurnOutcome = "pending" | "ok" | "invalid" | "error";

export interface DraftTurn {
  instruction: string;
  jobId: string;
  startedAt: string;
  endedAt: string | null;
  outcome: TurnOutcome;
  summary: string;
  validateError: string | null;
  before: string;
}

export interface DraftSession {
  id: string;
  target: DraftTarget;
  createdAt: string;
  updatedAt: string;
  turns: DraftTurn[];
}

export interface DraftHandle {
  id: string;
  dir: string;
  path: string;
  cliDir: string;
  cliPath: string;
}

export interface OpenDraft {
  handle: DraftHandle;
  session: DraftSession;
  text: string;
}

export interface DraftDirEntry {
  name: string;
  isDirectory: boolean;
  isSymlink?: boolean;
}

export interface DraftStoreDeps {
  home: () => Promise<{ hostDir: string; cliDir: string }>;
  join: (...parts: string[]) => Promise<string>;
  mkdir: (path: string) => Promise<void>;
  exists: (path: string) => Promise<boolean>;
  readDir: (path: string) => Promise<DraftDirEntry[]>;
  readTextFile: (path: string) => Promise<string>;
  writeTextFile: (path: string, text: string) => Promise<void>;
  remove: (path: string) => Promise<void>;
  uuid: () => string;
  now: () => number;
}

export interface DraftStore {
  createDraft(target: DraftTarget, text: string): Promise<Result<OpenDraft>>;
  readDraft(id: string): Promise<Result<OpenDraft>>;
  writeDraftText(id: string, text: string): Promise<Result<void>>;
  recordTurn(id: string, turn: DraftTurn): Promise<Result<DraftSession>>;
  listDrafts(): Promise<Result<DraftSession[]>>;
  discardDraft(id: string): Promise<Result<void>>;
  reapStaleDrafts(maxAgeMs: number): Promise<Result<string[]>>;
}

const uuidPattern = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export const isDraftId = (id: string): boolean => uuidPattern.test(id);

export function isDraftSession(value: unknown): value is DraftSession {
  return hasStrings(value, "id", "createdAt", "updatedAt") && Array.isArray(value.turns) && isObject(value.target);
}

const wrap = (text: string, cause: unknown) => err(new Error(`${text}: ${errorMessage(cause)}`, { cause }));

export function createDraftStore(deps: DraftStoreDeps): DraftStore {
  const stamp = () => new Date(deps.now()).toISOString();
  // Folders this store has started to create, by id, with the time it started:
  // one still without its session.json is being written, not abandoned.
  const creating = new Map<string, number>();

  const draftsDir = async () => deps.join((await deps.home()).hostDir, DRAFTS_FOLDER);

  // Every id from outside is checked before it names a path.
  const handleOf = async (id: string): Promise<DraftHandle> => {
    if (!isDraftId(id)) throw new Error(`'${id}' is not a draft id`);
    const home = await deps.home();
    const dir = await deps.join(home.hostDir, DRAFTS_FOLDER, id);
    const cliDir = `${home.cliDir}/${DRAFTS_FOLDER}/${id}`;
    return { id, dir, path: await deps.join(dir, "draft.yaml"), cliDir, cliPath: `${cliDir}/draft.yaml` };
  };

  const sessionPath = (handle: DraftHandle) => deps.join(handle.dir, "session.json");

  const readSession = async (handle: DraftHandle): Promise<DraftSession> => {
    const value: unknown = JSON.parse(await deps.readTextFile(await sessionPath(handle)));
    if (!isDraftSession(value)) throw new Error("session.json is not a draft session record");
    // The agent can write this file: its id must be the folder's own.
    if (value.id !== handle.id) throw new Error("session.json names another draft");
    return value;
  };

  const writeSession = async (handle: DraftHandle, session: DraftSession) =>
    deps.writeTextFile(await sessionPath(handle), `${JSON.stringify(session, null, 2)}\n`);

  // The draft folders: directories (not links) named by a draft id.
  const draftFolders = async (dir: string) =>
    (await deps.readDir(dir)).filter((e) => e.isDirectory && !e.isSymlink && isDraftId(e.name)).map((e) => e.name);

  return {
    async createDraft(target, text) {
      let started: DraftHandle | null = null;
      try {
        const handle = await handleOf(deps.uuid());
        creating.set(handle.id, deps.now());
        started = handle;
        await deps.mkdir(handle.dir);
        await deps.writeTextFile(handle.path, text);
        const at = stamp();
        const session: DraftSession = { id: handle.id, target, createdAt: at, updatedAt: at, turns: [] };
        await writeSession(handle, session);
        return ok({ handle, session, text });
      } catch (error) {
        // Nothing half-made stays behind: the folder is new, so all of it goes.
        if (started !== null) {
          creating.delete(started.id);
          try {
            if (await deps.exists(started.dir)) await deps.remove(started.dir);
          } catch {
            // Left for the reaper, which takes a folder without a session.
          }
        }
        return wrap("could not create the draft", error);
      }
    },

    async readDraft(id) {
      try {
        const handle = await handleOf(id);
        const session = await readSession(handle);
        return ok({ handle, session, text: await deps.readTextFile(handle.path) });
      } catch (error) {
        return wrap(`could not read draft ${id}`, error);
      }
    },

    async writeDraftText(id, text) {
      try {
        await deps.writeTextFile((await handleOf(id)).path, text);
        return ok(undefined);
      } catch (error) {
        return wrap(`could not write draft ${id}`, error);
      }
    },

    async recordTurn(id, turn) {
      try {
        const handle = await handleOf(id);
        const session = await readSession(handle);
        const at = session.turns.findIndex((t) => t.jobId === turn.jobId);
        const turns = at >= 0 ? session.turns.map((t, i) => (i === at ? turn : t)) : [...session.turns, turn];
        const next: DraftSession = { ...session, turns, updatedAt: stamp() };
        await writeSession(handle, next);
        return ok(next);
      } catch (error) {
        return wrap("could not record the turn", error);
      }
    },

    async listDrafts() {
      try {
        const dir = await draftsDir();
        if (!(await deps.exists(dir))) return ok([]);
        const sessions: DraftSession[] = [];
        for (const name of await draftFolders(dir)) {
          try {
            sessions.push(await readSession(await handleOf(name)));
          } catch {
            // An unreadable draft is left for the reaper.
          }
        }
        return ok(sessions.sort((a, b) => (a.updatedAt < b.updatedAt ? 1 : a.updatedAt > b.updatedAt ? -1 : 0)));
      } catch (error) {
        return wrap("could not list drafts", error);
      }
    },

    async discardDraft(id) {
      try {
        const handle = await handleOf(id);
        if (await deps.exists(handle.dir)) await deps.remove(handle.dir);
        return ok(undefined);
      } catch (error) {
        return wrap(`could not discard draft ${id}`, error);
      }
    },

    async reapStaleDrafts(maxAgeMs) {
      try {
        const dir = await draftsDir();
        if (!(await deps.exists(dir))) return ok([]);
        const cutoff = deps.now() - Math.max(maxAgeMs, DRAFT_MIN_REAP_AGE_MS);
        const removed: string[] = [];
        for (const name of await draftFolders(dir)) {
          const handle = await handleOf(name);
          // A folder this store is still writing keeps a minute's grace; any other without a session counts as time 0.
          const started = creating.get(name);
          if (started !== undefined && started > deps.now() - DRAFT_MIN_REAP_AGE_MS && !(await deps.exists(await sessionPath(handle)))) continue;
          let time = 0;
          try {
            time = Date.parse((await readSession(handle)).updatedAt);
          } catch {
            time = 0;
          }
          if (Number.isFinite(time) && time >= cutoff) continue;
          await deps.remove(handle.dir);
          removed.push(name);
        }
        return ok(removed);
      } catch (error) {
        return wrap("could not reap stale drafts", error);
      }
    },
  };
}

/** The draft of an existing sequence, newest first, when one is kept. */
export function findExistingDraft(sessions: readonly DraftSession[], name: string, scope: SpecScope): DraftSession | null {
  return (
    sessions.find((s) => {
      const t = s.target as Partial<Extract<DraftTarget, { kind: "existing" }>> & { kind?: unknown };
      if (t.kind !== "existing" || t.name !== name || !isObject(t.scope)) return false;
      const other = t.scope as SpecScope;
      return other.kind === scope.kind && (scope.kind === "global" || (other.kind === "project" && other.projectId === scope.projectId));
    }) ?? null
  );
}
