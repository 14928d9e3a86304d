import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Box } from "lucide-react";
import { useCallback, useEffect, useState, type ComponentType } from "react";
import { lazyView } from "./lazy-view";
import { NavigationProvider, navigationStep, useNavigation, usePendingTarget } from "./navigation";
import type { NavigationIntent, NavigationTarget, ViewEntry, ViewId } from "./types";
import { ViewHost } from "./ViewHost";

const log: string[] = [];

function Counter() {
  const [count, setCount] = useState(0);
  return <button onClick={() => setCount((c) => c + 1)}>count {count}</button>;
}

/** A view that consumes targets addressed to it, as every real view does. */
function makeTargetView(id: ViewId): ComponentType {
  return function TargetView() {
    const { clearTarget } = useNavigation();
    const pendingTarget = usePendingTarget();
    const [selected, setSelected] = useState("none");
    useEffect(() => {
      if (pendingTarget?.view !== id) return;
      if (pendingTarget.intent.kind === "row") setSelected(pendingTarget.intent.id);
      clearTarget();
    }, [pendingTarget, clearTarget]);
    return <p>{`${id} selected ${selected}`}</p>;
  };
}

function Ticker() {
  useEffect(() => {
    log.push("ticker shown");
    return () => {
      log.push("ticker hidden");
    };
  }, []);
  return <p>ticker</p>;
}

function entry(id: ViewId, component: ComponentType, loads: { count: number }): ViewEntry {
  return {
    id,
    label: id,
    icon: Box,
    section: "orchestration",
    component: lazyView(async () => {
      loads.count++;
      return { View: component };
    }, "View"),
  };
}

const loads = { foreman: { count: 0 }, dispatch: { count: 0 }, sequence: { count: 0 }, scheduler: { count: 0 } };
let releaseDeputy: () => void = () => {};
const gatedDeputy: ViewEntry = {
  id: "deputy",
  label: "deputy",
  icon: Box,
  section: "orchestration",
  component: lazyView(
    () =>
      new Promise<{ View: ComponentType }>((resolve) => {
        releaseDeputy = () => resolve({ View: makeTargetView("deputy") });
      }),
    "View",
  ),
};

const views: ViewEntry[] = [
  entry("foreman", Counter, loads.foreman),
  entry("dispatch", makeTargetView("dispatch"), loads.dispatch),
  entry("sequence", makeTargetView("sequence"), loads.sequence),
  entry("scheduler", Ticker, loads.scheduler),
  gatedDeputy,
];

let api: {
  navigate: (view: ViewId, intent?: NavigationIntent) => void;
  select: (view: ViewId) => void;
  target: () => NavigationTarget | null;
};

function Shell() {
  const [activeId, setActiveId] = useState<ViewId>("foreman");
  const [pendingTarget, setPendingTarget] = useState<NavigationTarget | null>(null);
  const navigate = useCallback((view: ViewId, intent?: NavigationIntent) => {
    const next = navigationStep(view, intent);
    setActiveId(next.activeViewId);
    setPendingTarget(next.pendingTarget);
  }, []);
  const clearTarget = useCallback(() => setPendingTarget(null), []);
  api = { navigate, select: setActiveId, target: () => pendingTarget };
  return (
    <NavigationProvider navigate={navigate} pendingTarget={pendingTarget} clearTarget={clearTarget} openUpdate={() => {}}>
      <ViewHost views={views} activeId={activeId} />
    </NavigationProvider>
  );
}

beforeEach(() => {
  log.length = 0;
  for (const counter of Object.values(loads)) counter.count = 0;
});

test("a view left behind keeps its state, is hidden, and is not loaded again; unvisited views never load", async () => {
  const user = userEvent.setup();
  render(<Shell />);
  await user.click(await screen.findByRole("button", { name: "count 0" }));
  await user.click(screen.getByRole("button", { name: "count 1" }));

  act(() => api.navigate("dispatch"));
  expect(await screen.findByText("dispatch selected none")).toBeVisible();
  expect(screen.getByRole("button", { name: "count 2", hidden: true })).not.toBeVisible();

  act(() => api.navigate("foreman"));
  expect(screen.getByRole("button", { name: "count 2" })).toBeVisible();
  expect(screen.getByText("dispatch selected none")).not.toBeVisible();
  expect(loads.foreman.count).toBe(1);
  expect(loads.dispatch.count).toBe(1);
  expect(loads.sequence.count).toBe(0);
  expect(loads.scheduler.count).toBe(0);
});

test("a hidden view's effects stop and start again when it is shown", async () => {
  render(<Shell />);
  act(() => api.navigate("scheduler"));
  await screen.findByText("ticker");
  act(() => api.navigate("foreman"));
  act(() => api.navigate("scheduler"));
  expect(log).toEqual(["ticker shown", "ticker hidden", "ticker shown"]);
});

test("a view mounted by a navigation consumes its target on its first effect; other views leave it alone", async () => {
  render(<Shell />);
  await screen.findByRole("button", { name: "count 0" });
  act(() => api.navigate("dispatch"));
  await screen.findByText("dispatch selected none");

  // Addressed to sequence (never visited yet) while dispatch stays mounted: dispatch ignores it.
  act(() => api.navigate("sequence", { kind: "row", id: "run-7" }));
  expect(await screen.findByText("sequence selected run-7")).toBeVisible();
  expect(api.target()).toBeNull();
  expect(screen.getByText("dispatch selected none")).not.toBeVisible();
});

test("navigate without an intent clears a target that a hidden view has not consumed", async () => {
  render(<Shell />);
  await screen.findByRole("button", { name: "count 0" });
  act(() => api.navigate("deputy", { kind: "row", id: "esc-1" }));
  // The operator picks another view in the sidebar while Deputy's module is still loading.
  act(() => api.select("foreman"));
  await act(async () => releaseDeputy());
  expect(api.target()).toEqual({ view: "deputy", intent: { kind: "row", id: "esc-1" } });

  act(() => api.navigate("dispatch"));
  expect(api.target()).toBeNull();
  act(() => api.select("deputy"));
  expect(await screen.findByText("deputy selected none")).toBeVisible();
});

test("useNavigation outside a provider names the provider it needs", () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  function Lost() {
    useNavigation();
    return null;
  }
  expect(() => render(<Lost />)).toThrow("useNavigation must be called inside <NavigationProvider>");
});

describe("a view that fails", () => {
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => {});
  });

  test("a view module that fails to load shows its failure in the view's place", async () => {
    const broken: ViewEntry = {
      id: "library",
      label: "Library",
      icon: Box,
      section: "knowledge",
      component: lazyView(() => Promise.reject(new Error("chunk missing")), "View"),
    };
    render(<ViewHost views={[broken]} activeId="library" />);
    expect(await screen.findByRole("alert")).toHaveTextContent("Library stopped working");
    expect(screen.getByRole("alert")).toHaveTextContent("chunk missing");
  });
});
