import { fireEvent, render, screen } from "@testing-library/react";
import type { SequenceSpec } from "../../services/sequence/records";
import { installFakeRunner, printed } from "../../services/testing/fake-runner";
import { SequenceInputForm } from "./SequenceInputForm";

let restore: () => void;
beforeEach(() => {
  const installed = installFakeRunner();
  installed.fake.on("worker", () => printed({}));
  restore = installed.restore;
});
afterEach(() => restore());

const spec = (inputJsonSchema: unknown): SequenceSpec => ({ name: "notes", entry: "draft", parallelism: "serial", version: 1, steps: [], inputJsonSchema });

test("raw text that does not parse is reported as null, with the failure note in full", () => {
  const reported: (string | null)[] = [];
  const schema = { type: "object", properties: { topic: { type: "string" }, mode: { enum: ["fast", "slow"] }, pinned: { type: "string", "x-fixed": true } } };
  render(<SequenceInputForm descriptor={spec(schema)} onChange={(v) => reported.push(v)} projects={[]} />);
  fireEvent.click(screen.getByRole("checkbox", { name: "Raw JSON" }));
  fireEvent.change(screen.getByLabelText("Sequence input (JSON)"), { target: { value: '{"topic": "x",}' } });
  expect(reported.at(-1)).toBeNull();
  expect(screen.getByRole("alert").textContent).toMatch(/^The input is not valid JSON: .+\. Expected \{"topic": string, "mode": "fast" \| "slow"\}\. /);
  fireEvent.change(screen.getByLabelText("Sequence input (JSON)"), { target: { value: "[1, 2]" } });
  expect(reported.at(-1)).toBe("[1,2]");
  expect(screen.queryByRole("alert")).toBeNull();
});

test.each([
  ["does not parse: the form keeps, and reports, the value it shows", '{"topic": "y",', '{"topic":"x"}', "x"],
  ["parses: the form takes it", '{"topic": "y"}', '{"topic":"y"}', "y"],
])("leaving raw mode with text that %s", (_, text, last, shown) => {
  const reported: (string | null)[] = [];
  const schema = { type: "object", properties: { topic: { type: "string", default: "x" } } };
  render(<SequenceInputForm descriptor={spec(schema)} onChange={(v) => reported.push(v)} projects={[]} />);
  fireEvent.click(screen.getByRole("checkbox", { name: "Raw JSON" }));
  fireEvent.change(screen.getByLabelText("Sequence input (JSON)"), { target: { value: text } });
  fireEvent.click(screen.getByRole("checkbox", { name: "Raw JSON" }));
  expect(reported.at(-1)).toBe(last);
  expect(screen.getByRole("textbox")).toHaveValue(shown);
  expect(screen.queryByRole("alert")).toBeNull();
});
