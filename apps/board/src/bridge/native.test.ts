// @vitest-environment jsdom
import { installFakeShell, type FakeShell } from "./testing/fake-shell";
import { memoise } from "./memo";
import {
  BridgeError,
  configuredUrl,
  invoke,
  isDesktop,
  listenEvent,
  readDir,
  readDirListing,
  readTextFile,
  removeFile,
  spawnProcess,
  writeTextFile,
  type ProcessEvent,
} from "./native";
import { compareVersions, isNewerVersion } from "./versions";

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
});
afterEach(() => shell.uninstall());

describe("the bridge", () => {
  it("rejects with the shell's own error text", async () => {
    shell.refuse("orlim_open_url", "refusing to open javascript: URLs");
    const call = invoke("orlim_open_url", { url: "javascript:1" });
    await expect(call).rejects.toBeInstanceOf(BridgeError);
    await expect(call).rejects.toThrow(/^refusing to open javascript: URLs$/);
  });

  it("is not a desktop outside the shell, and its calls reject there", async () => {
    shell.uninstall();
    expect(isDesktop()).toBe(false);
    await expect(invoke("orlim_root")).rejects.toBeInstanceOf(BridgeError);
  });

  it("reads a file's text through its parts, joined in order, and refuses a read whose parts did not all arrive", async () => {
    const text = `${"é—\n".repeat(1500)}end`;
    shell.file("/tmp/long.json", text);
    expect(await readTextFile("/tmp/long.json")).toBe(text);
    expect(await readTextFile("/tmp/long.json")).toBe(text);
    shell.file("/tmp/empty.json", "");
    expect(await readTextFile("/tmp/empty.json")).toBe("");
    shell.on("plugin:fs|read_text_file", () => 2);
    await expect(readTextFile("/tmp/long.json")).rejects.toThrow("the shell answered no file text");
  });

  it("sends file text with its path", async () => {
    await writeTextFile("/tmp/a.txt", "é\n");
    expect(shell.callsOf("plugin:fs|write_text_file")).toEqual([{ path: "/tmp/a.txt", contents: "é\n" }]);
  });

  it("removes a folder with everything in it only when asked to", async () => {
    shell.file("/tmp/draft.json", "{}").dir("/tmp/drafts").dir("/tmp/drafts/d1").file("/tmp/drafts/d1/turn.json", "{}");
    await removeFile("/tmp/draft.json");
    await expect(removeFile("/tmp/drafts/d1")).rejects.toThrow(/Directory not empty/);
    await removeFile("/tmp/drafts/d1", { recursive: true });
    expect(shell.callsOf("plugin:fs|remove").at(-1)).toEqual({ path: "/tmp/drafts/d1", options: { recursive: true } });
    expect(await readDir("/tmp/drafts")).toEqual([]);
  });

  it("lists directory entries", async () => {
    shell.file("/d/a.json", "{}").dir("/d/sub");
    expect(await readDir("/d")).toEqual([
      { name: "a.json", isFile: true, isDirectory: false, isSymlink: false },
      { name: "sub", isFile: false, isDirectory: true, isSymlink: false },
    ]);
  });

  it("reads a listing that stopped at its limit as its first entries and the reason", async () => {
    const entry = { name: "1.json", isFile: true, isDirectory: false, isSymlink: false };
    shell.on("plugin:fs|read_dir", () => ({ entries: [entry], stopped: "/c holds more than 10000 entries" }));
    expect(await readDirListing("/c")).toEqual({ entries: [entry], stopped: "/c holds more than 10000 entries" });
    expect(await readDir("/c")).toEqual([entry]);
    for (const reply of [{ entries: [entry] }, { stopped: "x" }, "x", null]) {
      shell.on("plugin:fs|read_dir", () => reply);
      await expect(readDir("/c")).rejects.toThrow("unrecognised reply");
    }
  });

  it("ends a subscription once, however often it is asked", async () => {
    const seen: unknown[] = [];
    const stop = await listenEvent("provision://log", (e) => seen.push(e.payload));
    shell.emit("provision://log", "line 1");
    stop();
    stop();
    shell.emit("provision://log", "line 2");
    expect(seen).toEqual(["line 1"]);
    expect(shell.callsOf("plugin:event|unlisten")).toHaveLength(1);
  });

  it("streams a spawned program's lines and its end through a channel", async () => {
    shell.spawnable("bun", (_run, send) => {
      send({ event: "Stdout", payload: "built" });
      send({ event: "Stderr", payload: "warning" });
      send({ event: "Terminated", payload: { code: 0, signal: null } });
      send({ event: "Stdout", payload: "after the end" });
    });
    const events: ProcessEvent[] = [];
    const done = new Promise<void>((resolve) => {
      void spawnProcess("bun", ["x.ts"], {}, (e) => {
        events.push(e);
        if (e.kind === "terminated") resolve();
      });
    });
    await done;
    await Promise.resolve();
    expect(events).toEqual([
      { kind: "stdout", line: "built" },
      { kind: "stderr", line: "warning" },
      { kind: "terminated", code: 0, signal: null },
    ]);
  });

  it("rejects a spawn the shell refuses", async () => {
    await expect(spawnProcess("rm", [], {}, () => {})).rejects.toThrow("program not allowed: rm");
  });
});

describe("configuredUrl", () => {
  it.each([
    [" https://docs.example/orlim// ", "https://docs.example/orlim"],
    ["   ", "https://fallback"],
    [undefined, "https://fallback"],
    ["///", "https://fallback"],
  ])("%j gives %j", (setting, expected) => {
    expect(configuredUrl(setting, "https://fallback")).toBe(expected);
  });
});

describe("compareVersions", () => {
  it.each([
    ["1.6.1", "1.6.1", 0],
    ["v1.6.1", "1.6.1", 0],
    ["1.6", "1.6.0", 0],
    ["1.10.0", "1.9.9", 1],
    ["1.6.1-beta.2", "1.6.1", 0],
    ["2.0.0", "10.0.0", -1],
    ["1.2x.0", "1.2.0", 0],
    ["1.x.5", "1.0.5", 0],
    ["1.6.2", "1.6.10", -1],
  ])("%s against %s is %i", (a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected);
    expect(isNewerVersion(a, b)).toBe(expected > 0);
  });
});

describe("memoise", () => {
  it("shares one computation between simultaneous callers and forgets a failure", async () => {
    let calls = 0;
    const memo = memoise(async () => {
      calls += 1;
      if (calls === 1) throw new Error("first fails");
      return calls;
    });
    const [a, b] = await Promise.allSettled([memo.get(), memo.get()]);
    expect(a.status).toBe("rejected");
    expect(b.status).toBe("rejected");
    expect(calls).toBe(1);
    expect(await memo.get()).toBe(2);
    expect(await memo.get()).toBe(2);
  });

  it("does not let a replaced computation's failure clear the newer one", async () => {
    let fail!: (e: Error) => void;
    let calls = 0;
    const memo = memoise(() => {
      calls += 1;
      return calls === 1 ? new Promise<number>((_, reject) => (fail = reject)) : Promise.resolve(calls);
    });
    const first = memo.get();
    await Promise.resolve();
    const second = await memo.refresh();
    fail(new Error("late"));
    await expect(first).rejects.toThrow("late");
    expect(await memo.get()).toBe(second);
    expect(calls).toBe(2);
  });
});
