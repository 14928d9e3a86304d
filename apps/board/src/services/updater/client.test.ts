import { checkAppUpdate, downloadAndInstall, releaseUpdate, type DownloadEvent, type UpdaterPlugin } from "./client";

const offer = { version: "1.7.0", currentVersion: "1.6.1", notes: "", handle: 3 };

function plugin(over: Partial<UpdaterPlugin> = {}): UpdaterPlugin {
  return {
    check: vi.fn(async () => null),
    download: vi.fn(async () => undefined),
    install: vi.fn(async () => undefined),
    close: vi.fn(async () => undefined),
    restart: vi.fn(async () => undefined),
    ...over,
  };
}

test("progress counts chunks from each Started, and every event reports", async () => {
  const events: DownloadEvent[] = [
    { event: "Started", contentLength: 100 },
    { event: "Progress", chunkLength: 40 },
    { event: "Started", contentLength: null },
    { event: "Progress", chunkLength: 10 },
    { event: "Finished" },
  ];
  const fake = plugin({ download: vi.fn(async (_h, on) => events.forEach(on)) });
  const progress: [number, number | null][] = [];
  const installing = vi.fn();
  const result = await downloadAndInstall(offer, { onProgress: (r, t) => progress.push([r, t]), onInstalling: installing }, fake);
  expect(result.ok).toBe(true);
  expect(progress).toEqual([[0, 100], [40, 100], [0, null], [10, null], [10, null]]);
  expect(installing).toHaveBeenCalledOnce();
  expect(fake.install).toHaveBeenCalledWith(3);
  expect(fake.restart).toHaveBeenCalledOnce();
});

test.each([
  ["download", "downloading", { download: vi.fn(async () => Promise.reject(new Error("bad signature"))) }],
  ["install", "installing", { install: vi.fn(async () => Promise.reject("read-only file system")) }],
  ["relaunch", "relaunching", { restart: vi.fn(async () => Promise.reject(new Error("no exe"))) }],
])("a failed %s stops there and names the stage", async (_step, stage, over) => {
  const fake = plugin(over);
  const result = await downloadAndInstall(offer, { onProgress: () => {}, onInstalling: () => {} }, fake);
  expect(result.ok ? null : result.error.stage).toBe(stage);
  if (stage === "downloading") expect(fake.install).not.toHaveBeenCalled();
});

test("a check answer is an offer, null, or an error for a reply of another shape", async () => {
  const offerReply = { rid: 9, version: "1.7.0", currentVersion: "1.6.1", body: null };
  expect(await checkAppUpdate(plugin({ check: async () => offerReply }))).toEqual({ ok: true, value: { ...offer, handle: 9 } });
  expect(await checkAppUpdate(plugin())).toEqual({ ok: true, value: null });
  expect((await checkAppUpdate(plugin({ check: async () => ({ version: 1 }) }))).ok).toBe(false);
});

test("a release that fails is only logged, under the board's own prefix", async () => {
  const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
  const failure = new Error("no such resource");
  const fake = plugin({ close: vi.fn(async () => Promise.reject(failure)) });
  await expect(releaseUpdate(offer, fake)).resolves.toBeUndefined();
  expect(fake.close).toHaveBeenCalledWith(3);
  expect(logged).toHaveBeenCalledWith("board: releasing the update handle failed", failure);
});
