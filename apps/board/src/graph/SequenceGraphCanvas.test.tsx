import type { ElkNode } from "elkjs/lib/elk-api";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeAll, describe, expect, it, vi } from "vitest";
import type { LayoutFunction } from "./layout";
import type { GraphRun, RoutedSpec } from "./model";
import { RESIZE_LOOP_MESSAGE } from "./resize-loop";
import { SequenceGraphCanvas } from "./SequenceGraphCanvas";

beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});

const placeAll: LayoutFunction = async (graph) => {
  const place = (n: ElkNode): ElkNode => ({ ...n, x: 0, y: 0, width: n.width ?? 300, height: n.height ?? 200, children: n.children?.map(place) });
  return place(graph);
};

// 41 steps so that every group starts folded: groups A and B, the rest loose.
function bigSpec(prefix: string): RoutedSpec {
  const steps = Array.from({ length: 41 }, (_, i) => ({
    name: `${prefix}${i}`,
    kind: "worker",
    description: null,
    group: i < 3 ? "A" : i < 6 ? "B" : undefined,
    routes: [{ label: "next", to: i < 40 ? `${prefix}${i + 1}` : null }],
  }));
  return { name: `seq-${prefix}`, entry: `${prefix}0`, steps };
}

/** Whether the last graph given to the engine draws the group as a frame around its members. */
const unfolded = (layout: ReturnType<typeof vi.fn>, group: string) => {
  const graph = layout.mock.calls.at(-1)?.[0] as ElkNode;
  return graph.children?.find((c) => c.id === group)?.children !== undefined;
};

describe("SequenceGraphCanvas", () => {
  it("shows a layout failure with its message", async () => {
    const layout: LayoutFunction = async (g) => ({ ...g, children: [] });
    render(<SequenceGraphCanvas spec={bigSpec("fail")} layout={layout} />);
    expect(await screen.findByText("Could not lay out this sequence")).toBeInTheDocument();
    expect(screen.getByText("ELK returned no position for node 'group:A'")).toBeInTheDocument();
  });

  it("opens the running step's folded group until the operator folds it, then until the run moves on", async () => {
    const layout = vi.fn(placeAll);
    const spec = bigSpec("run");
    const runAt = (step: string): GraphRun => ({ status: "running", currentStep: step, steps: [] });
    const view = render(<SequenceGraphCanvas spec={spec} run={runAt("run1")} layout={layout} />);
    await waitFor(() => expect(layout).toHaveBeenCalled());
    expect(unfolded(layout, "group:A")).toBe(true);
    expect(unfolded(layout, "group:B")).toBe(false);

    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Collapse all" })));
    await waitFor(() => expect(unfolded(layout, "group:A")).toBe(false));
    view.rerender(<SequenceGraphCanvas spec={spec} run={runAt("run2")} layout={layout} />);
    await act(async () => undefined);
    expect(unfolded(layout, "group:A")).toBe(false);

    view.rerender(<SequenceGraphCanvas spec={spec} run={runAt("run4")} layout={layout} />);
    await waitFor(() => expect(unfolded(layout, "group:B")).toBe(true));
    expect(unfolded(layout, "group:A")).toBe(false);
  });

  it("draws the current sequence over a layout it shares with the previous one", async () => {
    const layout = vi.fn(placeAll);
    const specOf = (kind: string, label: string): RoutedSpec => ({
      name: "pair",
      entry: "a",
      steps: [
        { name: "a", kind, routes: [{ label, to: "b" }] },
        { name: "b", kind: "worker", routes: [{ label: null, to: null }] },
      ],
    });
    const view = render(<SequenceGraphCanvas spec={specOf("human", "ready")} layout={layout} />);
    const card = async () => (await screen.findByTitle("a")).closest(".react-flow__node");
    await waitFor(async () => expect(await card()).toHaveTextContent("human"));
    view.rerender(<SequenceGraphCanvas spec={specOf("setup", "go")} layout={layout} />);
    await waitFor(async () => expect(await card()).toHaveTextContent("setup"));
    expect(layout).toHaveBeenCalledTimes(1);
  });

  // The cards start observing their size in the commit that first draws over 40
  // of them; the engine reports a loop before the next task (here: once the
  // commit's own work is done), and by then the message is already held.
  it("holds the resize-loop message from the first render over 40 nodes until it is gone", async () => {
    const seen: string[] = [];
    const record = (event: ErrorEvent) => seen.push(event.message);
    const report = () => window.dispatchEvent(new ErrorEvent("error", { message: RESIZE_LOOP_MESSAGE, cancelable: true }));
    const Observer = globalThis.ResizeObserver;
    globalThis.ResizeObserver = class {
      observe() {
        queueMicrotask(report);
      }
      unobserve() {}
      disconnect() {}
    } as unknown as typeof ResizeObserver;
    window.addEventListener("error", record);
    try {
      const spec: RoutedSpec = { ...bigSpec("wide"), steps: bigSpec("wide").steps.map((step) => ({ ...step, group: undefined })) };
      const view = render(<SequenceGraphCanvas spec={spec} layout={placeAll} />);
      await screen.findByTitle("wide0");
      expect(seen).toEqual([]);
      view.unmount();
      report();
      expect(seen).toEqual([RESIZE_LOOP_MESSAGE]);
    } finally {
      window.removeEventListener("error", record);
      globalThis.ResizeObserver = Observer;
    }
  });

  it("offers no folding buttons without groups and prompts for a click", async () => {
    const spec: RoutedSpec = { name: "plain", entry: "a", steps: [{ name: "a", kind: "human", routes: [{ label: null, to: null }] }] };
    render(<SequenceGraphCanvas spec={spec} layout={placeAll} renderStepDetail={() => null} />);
    await act(async () => undefined);
    expect(screen.queryByRole("button", { name: "Expand all" })).toBeNull();
    expect(screen.getByText("Click a step to see its attempts.")).toBeInTheDocument();
  });
});
