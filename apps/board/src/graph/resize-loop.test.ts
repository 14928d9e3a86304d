// @vitest-environment jsdom
import { afterEach, expect, test } from "vitest";
import { holdResizeLoopErrors, RESIZE_LOOP_MESSAGE } from "./resize-loop";

const seen: string[] = [];
const record = (event: ErrorEvent) => seen.push(event.message);
afterEach(() => {
  window.removeEventListener("error", record);
  seen.length = 0;
});

test.each([
  ["holds back the resize-loop message while held", true, RESIZE_LOOP_MESSAGE, []],
  ["lets every other error through", true, "boom", ["boom"]],
  ["lets the message through once released", false, RESIZE_LOOP_MESSAGE, [RESIZE_LOOP_MESSAGE]],
])("%s", (_, held, message, expected) => {
  // Registered first, as the telemetry hooks are.
  window.addEventListener("error", record);
  const release = holdResizeLoopErrors(window);
  if (!held) release();
  window.dispatchEvent(new ErrorEvent("error", { message, cancelable: true }));
  release();
  expect(seen).toEqual(expected);
});
