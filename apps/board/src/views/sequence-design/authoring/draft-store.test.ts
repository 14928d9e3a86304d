import { createDraftStore, DRAFT_MAX_AGE_MS, findExistingDraft, type DraftSession, type DraftTurn } from "./draft-store";
import { memoryFiles } from "./testing/memory-files";

const A = "0a000000-0000-4000-8000-00000000000a";
const B = "0b000000-0000-4000-8000-00000000000b";
const drafts = "/host/.orlim/sequence-drafts";
const minute = 60_000;

const turn = (jobId: string, fields: Partial<DraftTurn> = {}): DraftTurn => ({
  instruction: "add a step",
  jobId,
  startedAt: "2026-03-01T12:00:00.000Z",
  endedAt: null,
  outcome: "pending",
  summary: "",
  validateError: null,
  before: "name: x\n",
  ...fields,
});

function setup(uuids = [A, B]) {
  const fs = memoryFiles({ uuids });
  return { fs, store: createDraftStore(fs.deps) };
}

// A draft folder written by hand, as another process (or the agent) could.
function plant(fs: ReturnType<typeof memoryFiles>, id: string, session: unknown) {
  void fs.deps.mkdir(`${drafts}/${id}`);
  fs.files.set(`${drafts}/${id}/draft.yaml`, "name: planted\n");
  if (session !== undefined) fs.files.set(`${drafts}/${id}/session.json`, typeof session === "string" ? session : JSON.stringify(session));
}

const session = (id: string, updatedAt: string, fields: Partial<DraftSession> = {}) => ({
  id,
  target: { kind: "new" },
  createdAt: updatedAt,
  updatedAt,
  turns: [],
  ...fields,
});

describe("draft store", () => {
  it("creates a draft and reads it back with both folder forms", async () => {
    const { fs, store } = setup();
    const created = await store.createDraft({ kind: "new" }, "name: a\n");
    if (!created.ok) throw created.error;
    expect(created.value.handle).toEqual({
      id: A,
      dir: `${drafts}/${A}`,
      path: `${drafts}/${A}/draft.yaml`,
      cliDir: `/cli/.orlim/sequence-drafts/${A}`,
      cliPath: `/cli/.orlim/sequence-drafts/${A}/draft.yaml`,
    });
    expect(fs.files.get(`${drafts}/${A}/session.json`)).toBe(
      `${JSON.stringify({ id: A, target: { kind: "new" }, createdAt: "2026-03-01T12:00:00.000Z", updatedAt: "2026-03-01T12:00:00.000Z", turns: [] }, null, 2)}\n`,
    );
    const read = await store.readDraft(A);
    expect(read.ok && read.value.text).toBe("name: a\n");
  });

  it("records a turn in place by job id, appends a new one and stamps the session", async () => {
    const { fs, store } = setup();
    await store.createDraft({ kind: "new" }, "");
    await store.recordTurn(A, turn("j1"));
    await store.recordTurn(A, turn("j2"));
    fs.clock.now += minute;
    const last = await store.recordTurn(A, turn("j1", { outcome: "ok", summary: "done" }));
    if (!last.ok) throw last.error;
    expect(last.value.turns.map((t) => [t.jobId, t.outcome])).toEqual([["j1", "ok"], ["j2", "pending"]]);
    expect(last.value.updatedAt).toBe("2026-03-01T12:01:00.000Z");
  });

  it.each([
    ["a path", "../../etc"],
    ["a name that is not a UUID", "draft-1"],
    ["an empty id", ""],
  ])("refuses %s as a draft id before touching any file", async (_, id) => {
    const { fs, store } = setup();
    const answers = await Promise.all([store.readDraft(id), store.discardDraft(id), store.writeDraftText(id, "x"), store.recordTurn(id, turn("j"))]);
    expect(answers.every((a) => !a.ok)).toBe(true);
    expect(answers[0]?.ok === false && answers[0].error.message).toBe(`could not read draft ${id}: '${id}' is not a draft id`);
    expect(fs.reads).toEqual([]);
    expect(fs.removed).toEqual([]);
    expect(fs.files.size).toBe(0);
  });

  it("refuses a session that names another draft, and lists neither it nor a broken one", async () => {
    const { fs, store } = setup();
    plant(fs, A, session(B, "2026-03-01T11:00:00.000Z"));
    plant(fs, B, "{not json");
    const read = await store.readDraft(A);
    expect(!read.ok && read.error.message).toBe(`could not read draft ${A}: session.json names another draft`);
    const listed = await store.listDrafts();
    expect(listed.ok && listed.value).toEqual([]);
  });

  it("fails a read of a record that is not a session with the record text", async () => {
    const { fs, store } = setup();
    plant(fs, A, { id: A, turns: [] });
    const read = await store.readDraft(A);
    expect(!read.ok && read.error.message).toBe(`could not read draft ${A}: session.json is not a draft session record`);
  });

  it("lists sessions newest first and skips folders that are links or not draft ids", async () => {
    const { fs, store } = setup();
    plant(fs, A, session(A, "2026-03-01T10:00:00.000Z"));
    plant(fs, B, session(B, "2026-03-01T11:00:00.000Z"));
    plant(fs, "notes", session("notes", "2026-03-01T11:30:00.000Z"));
    const C = "0c000000-0000-4000-8000-00000000000c";
    plant(fs, C, session(C, "2026-03-01T11:45:00.000Z"));
    fs.links.add(`${drafts}/${C}`);
    const listed = await store.listDrafts();
    expect(listed.ok && listed.value.map((s) => s.id)).toEqual([B, A]);
  });

  it("answers an empty list and reaps nothing without a drafts folder", async () => {
    const { store } = setup();
    expect(await store.listDrafts()).toEqual({ ok: true, value: [] });
    expect(await store.reapStaleDrafts(DRAFT_MAX_AGE_MS)).toEqual({ ok: true, value: [] });
  });

  it("reaps old and unreadable drafts and folders without a session, and keeps young ones", async () => {
    const { fs, store } = setup();
    const now = fs.clock.now;
    const ids = {
      old: "01000000-0000-4000-8000-000000000001",
      badTime: "02000000-0000-4000-8000-000000000002",
      broken: "03000000-0000-4000-8000-000000000003",
      minuteAgo: "04000000-0000-4000-8000-000000000004",
      unwritten: "05000000-0000-4000-8000-000000000005",
    };
    plant(fs, ids.old, session(ids.old, new Date(now - DRAFT_MAX_AGE_MS - minute).toISOString()));
    plant(fs, ids.badTime, session(ids.badTime, "yesterday"));
    plant(fs, ids.broken, "{");
    plant(fs, ids.minuteAgo, session(ids.minuteAgo, new Date(now - minute).toISOString()));
    plant(fs, ids.unwritten, undefined);
    const reaped = await store.reapStaleDrafts(DRAFT_MAX_AGE_MS);
    expect(reaped.ok && [...reaped.value].sort()).toEqual([ids.old, ids.badTime, ids.broken, ids.unwritten].sort());
    expect(fs.dirs.has(`${drafts}/${ids.minuteAgo}`)).toBe(true);
  });

  it("keeps a folder it is still writing for a minute, then reaps it if its session never came", async () => {
    const { fs, store } = setup();
    const write = fs.deps.writeTextFile;
    let release = () => {};
    fs.deps.writeTextFile = async (path, text) => {
      if (path.endsWith("session.json")) await new Promise<void>((resolve) => (release = resolve));
      return write(path, text);
    };
    const creating = store.createDraft({ kind: "new" }, "name: a\n");
    await vi.waitFor(() => expect(fs.files.has(`${drafts}/${A}/draft.yaml`)).toBe(true));
    expect(await store.reapStaleDrafts(DRAFT_MAX_AGE_MS)).toEqual({ ok: true, value: [] });
    fs.clock.now += minute + 1;
    expect(await store.reapStaleDrafts(DRAFT_MAX_AGE_MS)).toEqual({ ok: true, value: [A] });
    release();
    await creating;
  });

  it("never reaps a draft younger than a minute, whatever age is asked for", async () => {
    const { fs, store } = setup();
    plant(fs, A, session(A, new Date(fs.clock.now - 30_000).toISOString()));
    expect(await store.reapStaleDrafts(0)).toEqual({ ok: true, value: [] });
  });

  it("wraps a file system failure in the operation's text", async () => {
    const { fs, store } = setup();
    fs.deps.mkdir = async () => {
      throw new Error("disk full");
    };
    const created = await store.createDraft({ kind: "new" }, "");
    expect(!created.ok && created.error.message).toBe("could not create the draft: disk full");
  });

  it.each([
    ["the folder", "mkdir"],
    ["draft.yaml", "draft.yaml"],
    ["session.json", "session.json"],
  ])("removes the new folder when making %s fails, and can make a draft at once after", async (_what, failing) => {
    const { fs, store } = setup();
    const full = "failed to write file at path: /host/.orlim/sequence-drafts/x with error: no space left on device";
    const { mkdir, writeTextFile } = fs.deps;
    fs.deps.mkdir = async (path) => {
      await mkdir(path);
      if (failing === "mkdir") throw new Error(full);
    };
    fs.deps.writeTextFile = async (path, text) => {
      if (path.endsWith(`/${failing}`)) {
        // A half-written file, as an in-place write on a full disk leaves.
        await writeTextFile(path, text.slice(0, 1));
        throw new Error(full);
      }
      await writeTextFile(path, text);
    };
    const failed = await store.createDraft({ kind: "new" }, "name: a\n");
    expect(!failed.ok && failed.error.message).toBe(`could not create the draft: ${full}`);
    expect([...fs.files.keys()]).toEqual([]);
    expect([...fs.dirs].filter((d) => d.startsWith(`${drafts}/`))).toEqual([]);

    fs.deps.mkdir = mkdir;
    fs.deps.writeTextFile = writeTextFile;
    const again = await store.createDraft({ kind: "new" }, "name: a\n");
    expect(again.ok && again.value.handle.id).toBe(B);
    expect(await store.listDrafts()).toMatchObject({ ok: true, value: [{ id: B }] });
  });

  it("says why a draft write failed with the cause's message whole, and keeps the draft it had", async () => {
    const { fs, store } = setup();
    await store.createDraft({ kind: "new" }, "name: kept\n");
    fs.deps.writeTextFile = async (path) => {
      throw new Error(`failed to write file at path: ${path} with error: no space left on device`);
    };
    const saved = await store.writeDraftText(A, "name: new\n");
    expect(!saved.ok && saved.error.message).toBe(`could not write draft ${A}: failed to write file at path: ${drafts}/${A}/draft.yaml with error: no space left on device`);
    expect(fs.files.get(`${drafts}/${A}/draft.yaml`)).toBe("name: kept\n");
  });

  it("discards a draft's folder with its contents", async () => {
    const { fs, store } = setup();
    await store.createDraft({ kind: "new" }, "");
    expect((await store.discardDraft(A)).ok).toBe(true);
    expect([...fs.files.keys()]).toEqual([]);
  });
});

describe("findExistingDraft", () => {
  const existing = (id: string, name: string, scope: unknown) => session(id, "t", { target: { kind: "existing", name, scope } as never });
  const sessions = [
    session("n", "t"),
    existing("g", "nightly", { kind: "global" }),
    existing("p", "nightly", { kind: "project", projectId: "p1", contextId: "c1" }),
  ] as DraftSession[];

  it.each([
    ["a global sequence", "nightly", { kind: "global" } as const, "g"],
    ["a project sequence in another context form", "nightly", { kind: "project", projectId: "p1" } as const, "p"],
    ["another project", "nightly", { kind: "project", projectId: "p2" } as const, null],
    ["another name", "daily", { kind: "global" } as const, null],
  ])("finds the draft of %s", (_, name, scope, id) => {
    expect(findExistingDraft(sessions, name, scope)?.id ?? null).toBe(id);
  });
});
