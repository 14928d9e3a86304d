import { act, fireEvent, render, screen } from "@testing-library/react";
import { dismissToast, getToasts, subscribeToasts, toast, toastError, toastSuccess, toastWarning } from "./toast-store";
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

test("ids only grow, equal messages are kept apart, and subscribers hear every change", () => {
  const heard = vi.fn();
  const unsubscribe = subscribeToasts(heard);
  const a = toast("error", "same");
  const b = toast("error", "same");
  expect(b).toBeGreaterThan(a);
  expect(a).toBeGreaterThan(0);
  expect(messages()).toEqual(["same", "same"]);
  dismissToast(a);
  dismissToast(a); // already gone: no change to announce
  expect(heard).toHaveBeenCalledTimes(3);
  unsubscribe();
  toastSuccess("unheard");
  expect(heard).toHaveBeenCalledTimes(3);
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

  fireEvent.click(screen.getAllByRole("button", { name: "Dismiss" })[0]!);
  expect(screen.getAllByRole("status").map((el) => el.textContent)).toEqual(["failed"]);

  act(() => vi.advanceTimersByTime(4000));
  expect(container).toBeEmptyDOMElement();
});
