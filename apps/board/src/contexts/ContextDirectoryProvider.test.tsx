import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { ok, failWith, type Result } from "../bridge/result";
import { ActiveContextLabel } from "./ActiveContextLabel";
import { ContextDirectoryProvider } from "./ContextDirectoryProvider";
import { ContextFilter } from "./ContextFilter";
import { contextFilterKey } from "./directory";
import { useContextInventory, useContextSelection, useOnContextChange } from "./hooks";
import type { ContextEntry } from "./types";

const personal: ContextEntry = { tenantId: "p", tenantName: null, default: true, personal: true };
const team: ContextEntry = { tenantId: "t", tenantName: "Atlas", default: false, role: "admin" };

// A reader whose answers the test releases one at a time.
function scriptedReader() {
  const pending: ((r: Result<ContextEntry[]>) => void)[] = [];
  const read = vi.fn(() => new Promise<Result<ContextEntry[]>>((resolve) => pending.push(resolve)));
  const answer = async (result: Result<ContextEntry[]>) => {
    await act(async () => {
      pending.shift()?.(result);
    });
  };
  return { read, answer };
}

let inventoryRenders = 0;
let contextChanges = 0;
function Probe() {
  const { loaded, selection } = useContextSelection();
  const inventory = useContextInventory();
  useOnContextChange(() => contextChanges++);
  inventoryRenders++;
  return (
    <p data-testid="probe">
      {loaded ? "loaded" : "waiting"} {selection.kind === "one" ? selection.contextId : "all"}{" "}
      {inventory.inventory.map((e) => e.contextId ?? "-").join(",")}
    </p>
  );
}

const probe = () => screen.getByTestId("probe").textContent;

beforeEach(() => {
  window.localStorage.clear();
  inventoryRenders = 0;
  contextChanges = 0;
});

test("the filter switches the selection, stores it, and the views' inventory follows", async () => {
  const { read, answer } = scriptedReader();
  render(
    <ContextDirectoryProvider read={read}>
      <ContextFilter />
      <ActiveContextLabel />
      <Probe />
    </ContextDirectoryProvider>,
  );
  expect(screen.queryByLabelText("Context")).toBeNull();
  expect(probe()).toBe("loaded all -");
  await answer(ok([personal, team]));
  expect(probe()).toBe("loaded all p,t");
  expect(screen.getByText("All contexts", { selector: "span" })).toBeInTheDocument();

  await userEvent.selectOptions(screen.getByLabelText("Context"), "Atlas (admin)");
  expect(window.localStorage.getItem(contextFilterKey)).toBe("t");
  expect(probe()).toBe("loaded t t");
  expect(screen.getByText("Atlas", { selector: "span" })).toBeInTheDocument();
  expect(contextChanges).toBe(1);

  await userEvent.selectOptions(screen.getByLabelText("Context"), "All contexts");
  expect(window.localStorage.getItem(contextFilterKey)).toBe("all");
});

test.each(["", "all", '"t"'])("a context whose id is %j can be chosen, and is itself again after a restart", async (id) => {
  const odd: ContextEntry = { tenantId: id, tenantName: "Odd", default: false };
  function Selection() {
    return <p data-testid="selection">{JSON.stringify(useContextSelection().selection)}</p>;
  }
  const board = () => (
    <ContextDirectoryProvider read={async () => ok([personal, odd])}>
      <ContextFilter />
      <Selection />
    </ContextDirectoryProvider>
  );
  const chosen = JSON.stringify({ kind: "one", contextId: id });
  const first = render(board());
  await userEvent.selectOptions(await screen.findByLabelText("Context"), "Odd");
  expect(screen.getByTestId("selection").textContent).toBe(chosen);
  first.unmount();

  render(board());
  await screen.findByLabelText("Context");
  expect(screen.getByTestId("selection").textContent).toBe(chosen);
  expect(screen.getByRole<HTMLOptionElement>("option", { name: "Odd" }).selected).toBe(true);
});

test("a stored context waits for the list, and one that is gone falls back to all without being forgotten", async () => {
  window.localStorage.setItem(contextFilterKey, "gone");
  const { read, answer } = scriptedReader();
  render(
    <ContextDirectoryProvider read={read}>
      <Probe />
    </ContextDirectoryProvider>,
  );
  expect(probe()).toBe("waiting all -");
  await answer(ok([personal, team]));
  expect(probe()).toBe("loaded all p,t");
  expect(window.localStorage.getItem(contextFilterKey)).toBe("gone");
});

test("an identical re-read changes nothing, and a failing one keeps the list and warns once", async () => {
  const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
  const { read, answer } = scriptedReader();
  let refresh: () => Promise<void> = async () => {};
  function Refresher() {
    refresh = useContextSelection().refresh;
    return null;
  }
  render(
    <ContextDirectoryProvider read={read}>
      <Refresher />
      <Probe />
    </ContextDirectoryProvider>,
  );
  await answer(ok([personal, team]));
  const renders = inventoryRenders;

  void refresh();
  await answer(ok([{ ...personal }, { ...team }]));
  expect(inventoryRenders).toBe(renders);

  for (const message of ["offline", "still offline"]) {
    void refresh();
    await answer(failWith(message));
  }
  expect(probe()).toBe("loaded all p,t");
  expect(warn.mock.calls).toEqual([["[board] context directory unavailable: offline"]]);

  void refresh();
  await answer(ok([team]));
  expect(probe()).toBe("loaded all -");
});

test("the window coming back reads the list again, at most once per interval, and not while hidden", async () => {
  vi.useFakeTimers();
  let visibility: DocumentVisibilityState = "visible";
  vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
  const { read, answer } = scriptedReader();
  const { unmount } = render(
    <ContextDirectoryProvider read={read} minRereadMs={30_000}>
      <Probe />
    </ContextDirectoryProvider>,
  );
  await answer(ok([personal, team]));
  const focus = () => act(() => void window.dispatchEvent(new Event("focus")));
  const shown = (state: DocumentVisibilityState) => {
    visibility = state;
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
  };
  focus();
  expect(read).toHaveBeenCalledTimes(1); // the first read counts
  act(() => vi.advanceTimersByTime(30_000));
  shown("hidden");
  expect(read).toHaveBeenCalledTimes(1);
  shown("visible");
  expect(read).toHaveBeenCalledTimes(2);
  await answer(ok([personal]));
  expect(probe()).toBe("loaded all -");
  act(() => vi.advanceTimersByTime(29_999));
  focus();
  expect(read).toHaveBeenCalledTimes(2);
  act(() => vi.advanceTimersByTime(1));
  focus();
  expect(read).toHaveBeenCalledTimes(3);
  await answer(ok([personal]));
  unmount();
  act(() => vi.advanceTimersByTime(60_000));
  focus();
  expect(read).toHaveBeenCalledTimes(3);
  vi.useRealTimers();
});
