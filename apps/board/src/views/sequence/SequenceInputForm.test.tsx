import { fireEvent, render, screen } from "@testing-library/react";
import { Activity } from "react";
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

describe("a definition that changes under the form", () => {
  const topic = spec({ type: "object", properties: { topic: { type: "string", default: "first" } } });
  const steps = spec({ type: "object", properties: { steps: { type: "integer", default: 3 } } });
  const form = (descriptor: SequenceSpec | null, onChange: (v: string | null) => void) => (
    <SequenceInputForm descriptor={descriptor} onChange={onChange} projects={[]} />
  );
  const rawText = () => (screen.queryByLabelText("Sequence input (JSON)") as HTMLTextAreaElement | null)?.value ?? null;
  const rawSwitch = () => (screen.queryByRole("checkbox", { name: "Raw JSON" }) as HTMLInputElement | null)?.checked ?? null;

  test.each<[string, SequenceSpec | null, SequenceSpec | null, (r: ReturnType<typeof render>) => void, { raw: string | null; switch: boolean | null; last: string | null }]>([
    [
      "one that lands after a form without one was typed in keeps the text, with the switch on",
      null,
      topic,
      () => fireEvent.change(screen.getByLabelText("Sequence input (JSON)"), { target: { value: '{"topic": "typed"}' } }),
      { raw: '{"topic": "typed"}', switch: true, last: '{"topic":"typed"}' },
    ],
    [
      "one read again with another schema keeps the switch and the typed text",
      topic,
      steps,
      () => {
        fireEvent.click(screen.getByRole("checkbox", { name: "Raw JSON" }));
        fireEvent.change(screen.getByLabelText("Sequence input (JSON)"), { target: { value: '{"topic": "typed"}' } });
      },
      { raw: '{"topic": "typed"}', switch: true, last: '{"topic":"typed"}' },
    ],
    [
      "one read again while only the switch was used starts the text from the new first value",
      topic,
      steps,
      () => fireEvent.click(screen.getByRole("checkbox", { name: "Raw JSON" })),
      { raw: '{\n  "steps": 3\n}', switch: true, last: '{"steps":3}' },
    ],
    [
      "one that lands on an untouched form is used: the schema form, from its first value",
      null,
      topic,
      () => {},
      { raw: null, switch: false, last: '{"topic":"first"}' },
    ],
    [
      "the same definition read again as a new object changes nothing",
      topic,
      spec({ type: "object", properties: { topic: { type: "string", default: "first" } } }),
      () => {
        fireEvent.click(screen.getByRole("checkbox", { name: "Raw JSON" }));
        fireEvent.change(screen.getByLabelText("Sequence input (JSON)"), { target: { value: '{"topic": "typed"}' } });
      },
      { raw: '{"topic": "typed"}', switch: true, last: '{"topic":"typed"}' },
    ],
  ])("%s", (_, before, after, act, expected) => {
    const reported: (string | null)[] = [];
    const onChange = (v: string | null) => reported.push(v);
    const r = render(form(before, onChange));
    act(r);
    r.rerender(form(after, onChange));
    expect({ raw: rawText(), switch: rawSwitch(), last: reported.at(-1) ?? null }).toEqual(expected);
  });

  test("an untouched form reports the new definition's first value once", () => {
    const reported: (string | null)[] = [];
    const onChange = (v: string | null) => reported.push(v);
    const r = render(form(null, onChange));
    r.rerender(form(topic, onChange));
    r.rerender(form(spec({ type: "object", properties: { topic: { type: "string", default: "first" } } }), onChange));
    expect(reported).toEqual(["{}", '{"topic":"first"}']);
    expect(screen.getByRole("textbox")).toHaveValue("first");
  });
});

describe("hidden and shown again, the form reports the input it shows", () => {
  const topic = spec({ type: "object", properties: { topic: { type: "string", default: "first" } } });
  test.each<[string, SequenceSpec | null, boolean, string, string | null]>([
    ["without a schema", null, false, '{"topic": "typed"}', '{"topic":"typed"}'],
    ["with a schema, in raw mode", topic, true, '{"topic": "typed"}', '{"topic":"typed"}'],
    ["with text that does not parse", null, false, '{"topic": ', null],
  ])("%s", (_, descriptor, raw, typed, last) => {
    const reported: (string | null)[] = [];
    const tree = (mode: "visible" | "hidden") => (
      <Activity mode={mode}>
        <SequenceInputForm descriptor={descriptor} onChange={(v) => reported.push(v)} projects={[]} />
      </Activity>
    );
    const view = render(tree("visible"));
    if (raw) fireEvent.click(screen.getByRole("checkbox", { name: "Raw JSON" }));
    fireEvent.change(screen.getByLabelText("Sequence input (JSON)"), { target: { value: typed } });
    for (let n = 0; n < 2; n++) {
      view.rerender(tree("hidden"));
      view.rerender(tree("visible"));
    }
    expect(screen.getByLabelText("Sequence input (JSON)")).toHaveValue(typed);
    expect(reported.at(-1)).toBe(last);
  });
});
