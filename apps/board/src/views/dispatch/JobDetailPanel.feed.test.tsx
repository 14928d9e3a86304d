import { act, fireEvent, render, screen } from "@testing-library/react";
import type { WorkerEvent } from "../../daemons/dispatch-types";
import type { JobEventsState } from "../../services/jobs/job-events";
import { installFakeRunner } from "../../services/testing/fake-runner";
import { JobDetailPanel } from "./JobDetailPanel";

// The feed's events come from the test, one batch at a time, as the stream hands
// them over; the feed holds 5 here, so that a batch past the limit is cheap to draw.
const feed = vi.hoisted(() => ({ state: null as unknown, set: (_: unknown) => {} }));
vi.mock("../../services/jobs/job-events", async (importOriginal) => {
  const { useState } = await import("react");
  const real = await importOriginal<typeof import("../../services/jobs/job-events")>();
  return {
    ...real,
    jobEventLimit: 5,
    useJobEvents: () => {
      const [state, set] = useState(feed.state as JobEventsState);
      feed.set = set as (s: unknown) => void;
      return state;
    },
  };
});

const ID = "a1000000-0000-4000-8000-000000000001";
const events = (from: number, to: number): WorkerEvent[] => Array.from({ length: to - from + 1 }, (_, i) => ({ seq: from + i, type: "log", t: `t${from + i}`, line: `line ${from + i}` }));
const state = (list: WorkerEvent[]): JobEventsState => ({ events: list, connected: true, problem: null, loading: false, historyError: null, lastTodo: null });

let restore: () => void;
let scrollIntoView: ReturnType<typeof vi.fn>;
beforeEach(() => {
  ({ restore } = installFakeRunner());
  vi.stubGlobal("fetch", vi.fn(async () => new Response("{}", { status: 404 })));
  scrollIntoView = vi.fn();
  Element.prototype.scrollIntoView = scrollIntoView as unknown as Element["scrollIntoView"];
});
afterEach(() => {
  restore();
  vi.unstubAllGlobals();
  delete (Element.prototype as Partial<Element>).scrollIntoView;
});

test("the feed follows its newest event past the events it holds, and moves only itself", async () => {
  feed.state = state(events(1, 5));
  // jsdom lays nothing out: the feed's content grows 20 px with each batch drawn.
  let content = 1000;
  render(<JobDetailPanel job={{ id: ID, status: "running" }} onClose={() => {}} directivesState={{ kind: "unavailable", message: "none" }} executionModeState={null} />);
  const box = screen.getByTestId("worker-feed");
  Object.defineProperty(box, "scrollHeight", { get: () => content });
  Object.defineProperty(box, "clientHeight", { get: () => 200 });
  const panel = screen.getByRole("region", { name: "Job detail" });
  const batch = async (from: number) => {
    content += 20;
    await act(async () => feed.set(state(events(from, from + 4))));
  };

  await batch(2);
  expect(box.scrollTop).toBe(content);
  // Held at its limit, the count no longer changes; the feed still follows.
  expect(screen.getByTestId("worker-feed-held")).toHaveTextContent("the newest 5 events");
  await batch(3);
  expect(box.scrollTop).toBe(content);

  // Scrolled up to read, the operator stays where they are.
  box.scrollTop = 500;
  fireEvent.scroll(box);
  await batch(4);
  expect(box.scrollTop).toBe(500);

  // Back at the end, it follows again.
  box.scrollTop = content - 200;
  fireEvent.scroll(box);
  await batch(5);
  expect(box.scrollTop).toBe(content);

  expect(scrollIntoView).not.toHaveBeenCalled();
  expect(panel.scrollTop).toBe(0);
});

test("a batch that turns the held feed over writes the new lines into the rows it has", async () => {
  feed.state = state(events(1, 5));
  render(<JobDetailPanel job={{ id: ID, status: "running" }} onClose={() => {}} directivesState={{ kind: "unavailable", message: "none" }} executionModeState={null} />);
  const rows = () => [...screen.getByTestId("worker-feed").querySelectorAll("li")];
  const before = rows();
  await act(async () => feed.set(state(events(9, 13))));
  const after = rows();
  expect(after.map((li) => li.textContent)).toEqual(events(9, 13).map((e) => expect.stringContaining(`line ${e.seq}`)));
  expect(after).toHaveLength(5);
  after.forEach((li, i) => expect(li).toBe(before[i]));
});
