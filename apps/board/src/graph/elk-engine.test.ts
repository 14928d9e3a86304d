import { describe, expect, it, vi } from "vitest";
import { createElkLayout } from "./elk-engine";

const tiny = { id: "root", layoutOptions: { "elk.algorithm": "layered" }, children: [{ id: "a", width: 10, height: 10 }], edges: [] };

// A worker whose script never runs: it reports one error event.
function brokenWorker(): Worker {
  const target = new EventTarget() as Worker;
  Object.assign(target, {
    postMessage: () => undefined,
    terminate: vi.fn(),
  });
  setTimeout(() => target.dispatchEvent(Object.assign(new Event("error"), { message: "404" })), 0);
  return target;
}

describe("createElkLayout", () => {
  it.each([
    { name: "the worker script fails to load", factory: brokenWorker },
    {
      name: "the worker cannot be created",
      factory: () => {
        throw new Error("no workers here");
      },
    },
  ])("lays out on the main thread with one warning when $name", async ({ factory }) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const layout = createElkLayout(factory, () => import("./layout.worker"));
    const first = await layout(structuredClone(tiny));
    const second = await layout(structuredClone(tiny));
    expect([first.children?.[0]?.x, second.children?.[0]?.x].every((x) => typeof x === "number")).toBe(true);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn.mock.calls[0]?.[0]).toBe("sequence graph: ELK worker unavailable, laying out on the main thread");
  });
});
