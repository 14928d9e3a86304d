import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { useState } from "react";
import { SplitPane } from "./SplitPane";
import { clampRatio, parseStoredRatio, useSplitRatio } from "./split-ratio";

beforeEach(() => {
  window.localStorage.clear();
});

test.each([
  // stored, fallback, minimum, ratio used
  ["0.72", 0.5, 0.25, 0.72],
  ["0.72", 0.5, 0.3, 0.5],
  ["0.8", 0.5, 0.25, 0.5],
  ["0.75", 0.5, 0.25, 0.75],
  ["0.25", 0.5, 0.25, 0.25],
  [null, 0.4, 0.25, 0.4],
  ["", 0.4, 0.25, 0.4],
  ["wide", 0.4, 0.25, 0.4],
  ["Infinity", 0.4, 0.25, 0.4],
])("stored %s (default %s, minimum %s) gives %s", (stored, fallback, min, ratio) => {
  expect(parseStoredRatio(stored, fallback, min)).toBe(ratio);
});

test("clampRatio holds a ratio inside [min, 1 − min]", () => {
  expect(clampRatio(0.1, 0.25)).toBe(0.25);
  expect(clampRatio(0.9, 0.25)).toBe(0.75);
  expect(clampRatio(0.6, 0.25)).toBe(0.6);
});

test("useSplitRatio reads its key once, writes the ratio at mount and after every change", () => {
  window.localStorage.setItem("board:memory-split-ratio", "0.9");
  const { result, rerender } = renderHook(() => useSplitRatio("board:memory-split-ratio", 0.4, 0.3));
  expect(result.current[0]).toBe(0.4);
  expect(window.localStorage.getItem("board:memory-split-ratio")).toBe("0.4");

  window.localStorage.setItem("board:memory-split-ratio", "0.5");
  rerender();
  expect(result.current[0]).toBe(0.4);
});

function StoredPane({ min = 0.25 }: { min?: number }) {
  const [ratio, setRatio] = useSplitRatio("board:test-split-ratio", 0.74, min);
  const [right] = useState("detail");
  return <SplitPane left="list" right={right} ratio={ratio} onRatioChange={setRatio} minRatio={min} />;
}

test("arrow keys move the separator by 0.05 within its bounds and the ratio is stored at once", () => {
  render(<StoredPane />);
  const separator = screen.getByRole("separator");
  expect(separator).toHaveAttribute("aria-valuenow", "74");
  expect(separator).toHaveAttribute("aria-valuemin", "25");
  expect(separator).toHaveAttribute("aria-valuemax", "75");

  fireEvent.keyDown(separator, { key: "ArrowRight" });
  expect(separator).toHaveAttribute("aria-valuenow", "75");
  fireEvent.keyDown(separator, { key: "ArrowRight" });
  expect(separator).toHaveAttribute("aria-valuenow", "75");
  expect(window.localStorage.getItem("board:test-split-ratio")).toBe("0.75");

  fireEvent.keyDown(separator, { key: "ArrowLeft" });
  expect(Number(window.localStorage.getItem("board:test-split-ratio"))).toBeCloseTo(0.7);
});

test("dragging sets the ratio from the pointer's place in the container, clamped, and restores the body", () => {
  const onRatioChange = vi.fn();
  const { container } = render(
    <SplitPane left="list" right="detail" ratio={0.5} onRatioChange={onRatioChange} />,
  );
  const box = container.firstElementChild as HTMLElement;
  box.getBoundingClientRect = () => ({ left: 100, width: 400, top: 0, height: 0, right: 500, bottom: 0, x: 100, y: 0, toJSON() {} });
  document.body.style.cursor = "auto";

  fireEvent.pointerDown(screen.getByRole("separator"));
  expect(document.body.style.cursor).toBe("col-resize");
  expect(document.body.style.userSelect).toBe("none");

  fireEvent.pointerMove(window, { clientX: 260 });
  fireEvent.pointerMove(window, { clientX: 480 });
  expect(onRatioChange.mock.calls.map(([r]) => r)).toEqual([0.4, 0.75]);

  fireEvent.pointerUp(window);
  expect(document.body.style.cursor).toBe("auto");
  expect(document.body.style.userSelect).toBe("");
  fireEvent.pointerMove(window, { clientX: 300 });
  expect(onRatioChange).toHaveBeenCalledTimes(2);
});

test("a new right key mounts the right pane afresh", () => {
  function Probe({ id }: { id: string }) {
    const [mountedWith] = useState(id);
    return <span>{mountedWith}</span>;
  }
  const { rerender } = render(<SplitPane left="l" right={<Probe id="a" />} rightKey="a" ratio={0.5} onRatioChange={() => {}} />);
  rerender(<SplitPane left="l" right={<Probe id="b" />} rightKey="a" ratio={0.5} onRatioChange={() => {}} />);
  expect(screen.getByText("a")).toBeInTheDocument();
  rerender(<SplitPane left="l" right={<Probe id="b" />} rightKey="b" ratio={0.5} onRatioChange={() => {}} />);
  expect(screen.getByText("b")).toBeInTheDocument();
});

test("storage that refuses every read and write leaves the split working for this session", () => {
  const refuse = () => {
    throw new DOMException("storage is switched off", "SecurityError");
  };
  const get = vi.spyOn(Storage.prototype, "getItem").mockImplementation(refuse);
  const set = vi.spyOn(Storage.prototype, "setItem").mockImplementation(refuse);
  try {
    const { result } = renderHook(() => useSplitRatio("board:settings-split-ratio", 0.4));
    expect(result.current[0]).toBe(0.4);
    act(() => result.current[1](0.6));
    expect(result.current[0]).toBe(0.6);
  } finally {
    get.mockRestore();
    set.mockRestore();
  }
});
