import { act, fireEvent, render, screen } from "@testing-library/react";
import {
  dismissToast,
  getToasts,
  maxToasts,
  subscribeToasts,
  toast,
  toastError,
  toastFailureCleared,
  toastFailureOnce,
  toastSuccess,
  toastWarning,
} from "./toast-store";
import { Toasts } from "./Toasts";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  for (const t of getToasts()) dismissToast(t.id);
  vi.useRealTimers();
});

const messages = () => getToasts().map((t) => t.message);

test("each toast lives 4 s from its own creation; dismissing one early leaves the others' timers alone", () => {
  toastSuccess("first");
  vi.advanceTimersByTime(1000);
  toastError("second");
  vi.advanceTimersByTime(500);
  toastWarning("third");
  expect(getToasts().map((t) => t.kind)).toEqual(["success", "error", "warning"]);

  dismissToast(getToasts()[0]!.id);
  expect(messages()).toEqual(["second", "third"]);
  vi.advanceTimersByTime(3499);
  expect(messages()).toEqual(["second", "third"]);
  vi.advanceTimersByTime(1); // 4 s after "second"
  expect(messages()).toEqual(["third"]);
  vi.advanceTimersByTime(500);
  expect(messages()).toEqual([]);
});

test("ids only grow and subscribers hear every change", () => {
  const heard = vi.fn();
  const unsubscribe = subscribeToasts(heard);
  const a = toast("error", "first");
  const b = toast("error", "second");
  expect(b).toBeGreaterThan(a);
  expect(a).toBeGreaterThan(0);
  dismissToast(a);
  dismissToast(a); // already gone: no change to announce
  expect(heard).toHaveBeenCalledTimes(3);
  unsubscribe();
  toastSuccess("unheard");
  expect(heard).toHaveBeenCalledTimes(3);
});

test("an equal toast adds to the count of the one standing, moves to the bottom and lives 4 s from its last raise; another kind stands apart", () => {
  const a = toastWarning("context Atlas: down");
  toastError("context Atlas: down");
  vi.advanceTimersByTime(3000);
  expect(toastWarning("context Atlas: down")).toBe(a);
  expect(getToasts().map((t) => [t.kind, t.count])).toEqual([
    ["error", 1],
    ["warning", 2],
  ]);
  vi.advanceTimersByTime(1000);
  expect(getToasts().map((t) => [t.kind, t.count])).toEqual([["warning", 2]]);
  vi.advanceTimersByTime(3000);
  expect(getToasts()).toEqual([]);
});

test("a flood stands as the newest few: the oldest go, and their timers with them", () => {
  for (let i = 1; i <= 46; i++) toastError(`Board cannot open that link: missing job id (orlim://dispatch/job/${i})`);
  expect(getToasts()).toHaveLength(maxToasts);
  expect(messages().at(-1)).toMatch(/job\/46\)$/);
  vi.advanceTimersByTime(4000);
  expect(getToasts()).toEqual([]);
});

test("a source's failure is said once until it changes or clears", () => {
  toastFailureOnce("library list:Atlas", "Atlas: library list failed (exit 1)");
  vi.advanceTimersByTime(4000);
  toastFailureOnce("library list:Atlas", "Atlas: library list failed (exit 1)");
  expect(getToasts()).toEqual([]);
  toastFailureOnce("library list:Atlas", "Atlas: library list failed (exit 2)");
  expect(messages()).toEqual(["Atlas: library list failed (exit 2)"]);
  vi.advanceTimersByTime(4000);
  toastFailureCleared("library list:Atlas");
  toastFailureOnce("library list:Atlas", "Atlas: library list failed (exit 2)", "error");
  expect(getToasts().map((t) => [t.kind, t.message])).toEqual([["error", "Atlas: library list failed (exit 2)"]]);
});

test("Toasts shows the store in creation order and its dismiss button removes a toast at once", () => {
  const { container } = render(<Toasts />);
  expect(container).toBeEmptyDOMElement();

  act(() => {
    toastSuccess("saved");
    toastError("failed");
  });
  const shown = screen.getAllByRole("status");
  expect(shown.map((el) => el.textContent)).toEqual(["saved", "failed"]);

  act(() => void toastError("failed"));
  expect(screen.getAllByRole("status").map((el) => el.textContent)).toEqual(["saved", "failed×2"]);

  fireEvent.click(screen.getAllByRole("button", { name: "Dismiss" })[0]!);
  expect(screen.getAllByRole("status").map((el) => el.textContent)).toEqual(["failed×2"]);

  act(() => vi.advanceTimersByTime(4000));
  expect(container).toBeEmptyDOMElement();
});
