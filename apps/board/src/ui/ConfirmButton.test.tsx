import { act, fireEvent, render, screen } from "@testing-library/react";
import { ConfirmButton, confirmPauseMs } from "./ConfirmButton";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

function setup(props: { confirmLabel?: string } = {}) {
  const onConfirm = vi.fn();
  render(<ConfirmButton label="Delete" onConfirm={onConfirm} {...props} />);
  return { onConfirm, button: screen.getByRole("button") };
}

test.each([
  ["a double click", 1, 2],
  ["Enter twice (a key press has no click count)", 0, 0],
])("%s only arms; a separate press later, within 3 s, confirms", (_, first, second) => {
  const { onConfirm, button } = setup();
  fireEvent.click(button, { detail: first });
  act(() => vi.advanceTimersByTime(confirmPauseMs - 1));
  fireEvent.click(button, { detail: second });
  expect(onConfirm).not.toHaveBeenCalled();
  expect(button).toHaveTextContent("Confirm delete?");
  act(() => vi.advanceTimersByTime(1));
  fireEvent.click(button, { detail: second === 2 ? 1 : second });
  expect(onConfirm).toHaveBeenCalledTimes(1);
});

test("a double click only arms; a third, separate click within 3 s confirms", () => {
  const { onConfirm, button } = setup();
  fireEvent.click(button, { detail: 1 });
  fireEvent.click(button, { detail: 2 });
  expect(onConfirm).not.toHaveBeenCalled();
  expect(button).toHaveTextContent("Confirm delete?");

  act(() => vi.advanceTimersByTime(2999));
  fireEvent.click(button, { detail: 1 });
  expect(onConfirm).toHaveBeenCalledTimes(1);
  expect(button).toHaveTextContent("Delete");
});

test("an armed button left alone for 3 s shows its label again and needs two clicks anew", () => {
  const { onConfirm, button } = setup({ confirmLabel: "Really delete?" });
  fireEvent.click(button, { detail: 1 });
  expect(button).toHaveTextContent("Really delete?");
  act(() => vi.advanceTimersByTime(3000));
  expect(button).toHaveTextContent("Delete");
  fireEvent.click(button, { detail: 1 });
  expect(onConfirm).not.toHaveBeenCalled();
});

test.each([
  ["losing focus", (button: HTMLElement) => fireEvent.blur(button)],
  ["Escape", (button: HTMLElement) => fireEvent.keyDown(button, { key: "Escape" })],
])("%s disarms it", (_, disarm) => {
  const { onConfirm, button } = setup();
  fireEvent.click(button, { detail: 1 });
  disarm(button);
  expect(button).toHaveTextContent("Delete");
  fireEvent.click(button, { detail: 1 });
  expect(onConfirm).not.toHaveBeenCalled();
});

test("a held Enter is swallowed so it cannot click a second time", () => {
  const { button } = setup();
  fireEvent.click(button, { detail: 0 }); // keyboard activation arms it
  const held = fireEvent.keyDown(button, { key: "Enter", repeat: true });
  expect(held).toBe(false); // default prevented: no further click
  const fresh = fireEvent.keyDown(button, { key: "Enter", repeat: false });
  expect(fresh).toBe(true);
});

test("unmounting while armed leaves no timer behind", () => {
  const { unmount } = render(<ConfirmButton label="Delete" onConfirm={() => {}} />);
  fireEvent.click(screen.getByRole("button"), { detail: 1 });
  expect(vi.getTimerCount()).toBe(1);
  unmount();
  expect(vi.getTimerCount()).toBe(0);
});
