import { act, render } from "@testing-library/react";
import { Activity } from "react";
import { refreshBackendHome } from "../../backend/home";
import { installFakeShell, type FakeShell } from "../../bridge/testing/fake-shell";
import { ok } from "../../bridge/result";
import type { WorkerEvent } from "../../daemons/dispatch-types";
import { installFakeEventSource, type FakeEventSource } from "../../daemons/testing/fake-event-source";
import { loadDaemonToken } from "../../daemons/token";
import { useJobEvents, type HistoryLoader, type JobEventsState } from "./job-events";

const tokenFile = "/home/op/.orlim/daemon-token";
const ev = (seq: number, type = "log"): WorkerEvent => ({ seq, type, t: `t${seq}` });
const worker = (e: unknown) => JSON.stringify({ jobId: "j1", event: e });

let shell: FakeShell;
let Source: typeof FakeEventSource;
beforeEach(async () => {
  Source = installFakeEventSource();
  shell = installFakeShell().reply("orlim_wsl_bridge", { kind: "notWindows" }).file(tokenFile, "first-token");
  await refreshBackendHome();
  await loadDaemonToken();
});
afterEach(() => {
  shell.uninstall();
  vi.unstubAllGlobals();
});

let seen: JobEventsState;
function Job({ load }: { load: HistoryLoader }) {
  seen = useJobEvents("j1", load);
  return null;
}

test("a stream opened anew after a token change starts afresh and reads the history again", async () => {
  const answers = [
    Promise.resolve(ok([ev(1), ev(2, "todo")])),
    new Promise<ReturnType<typeof ok<WorkerEvent[]>>>(() => {}),
  ];
  const load = vi.fn<HistoryLoader>(() => answers.shift()!);
  render(<Job load={load} />);
  const first = Source.made[0]!;
  await act(async () => {
    await first.open();
    await first.send("worker", worker(ev(3)));
  });
  expect(seen).toMatchObject({ connected: true, loading: false, lastTodo: ev(2, "todo") });
  expect(seen.events.map((e) => e.seq)).toEqual([1, 2, 3]);

  shell.file(tokenFile, "second-token");
  await act(async () => first.fail(false));
  await vi.waitFor(() => expect(Source.made).toHaveLength(2));
  expect(Source.made[1]!.url).toContain("token=second-token");
  expect(load).toHaveBeenCalledTimes(2);
  expect(seen).toEqual({ events: [], connected: false, problem: null, loading: true, historyError: null, lastTodo: null });
});

test("shown again, the feed keeps its events, reopens the stream and merges the history read again; another job starts empty", async () => {
  const histories = [ok([ev(1), ev(2)]), ok([ev(2), ev(3), ev(4)])];
  const load = vi.fn<HistoryLoader>(async () => histories.shift() ?? ok([]));
  function Feed({ jobId }: { jobId: string }) {
    seen = useJobEvents(jobId, load);
    return null;
  }
  const tree = (mode: "visible" | "hidden", jobId = "j1") => (
    <Activity mode={mode}>
      <Feed jobId={jobId} />
    </Activity>
  );
  const view = render(tree("visible"));
  await act(async () => {
    await Source.made[0]!.open();
    await Source.made[0]!.send("worker", worker(ev(3)));
  });
  expect(seen.events.map((e) => e.seq)).toEqual([1, 2, 3]);
  view.rerender(tree("hidden"));
  view.rerender(tree("visible"));
  // Nothing is emptied while the history is read again.
  expect(seen.events.map((e) => e.seq)).toEqual([1, 2, 3]);
  await act(async () => {});
  expect(Source.made).toHaveLength(2);
  expect(load).toHaveBeenCalledTimes(2);
  expect(seen.events.map((e) => e.seq)).toEqual([1, 2, 3, 4]);
  view.rerender(tree("visible", "j2"));
  expect(seen.events).toEqual([]);
});

test("the latest todo: a live one over an older history's, and after a re-show the history's newer one over the one held", async () => {
  const histories = [ok([ev(1, "todo"), ev(2)]), ok([ev(3, "todo"), ev(5, "todo")])];
  const load = vi.fn<HistoryLoader>(async () => histories.shift() ?? ok([]));
  const tree = (mode: "visible" | "hidden") => (
    <Activity mode={mode}>
      <Job load={load} />
    </Activity>
  );
  const view = render(tree("visible"));
  await act(async () => {
    await Source.made[0]!.open();
    await Source.made[0]!.send("worker", worker(ev(4, "todo")));
  });
  expect(seen.lastTodo).toEqual(ev(4, "todo"));
  view.rerender(tree("hidden"));
  view.rerender(tree("visible"));
  await act(async () => {});
  expect(load).toHaveBeenCalledTimes(2);
  expect(seen.lastTodo).toEqual(ev(5, "todo"));
});
