import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import type { SequenceSpec } from "../../../services/sequence/records";
import { installFakeRunner, printed } from "../../../services/testing/fake-runner";
import { OPTIONAL_FIELD_NOTE } from "./InputBindingCard";
import { ParametersTab } from "./ParametersTab";
import { TRIAGE_SCHEMA, TRIAGE_SOURCE } from "./test-fixture";
import type { EditorDraft } from "../model";

vi.setConfig({ testTimeout: 20_000 });

const specWith = (inputJsonSchema: unknown): SequenceSpec => ({
  name: "nightly-triage",
  entry: "collect",
  parallelism: "1",
  version: 1,
  steps: [],
  inputJsonSchema,
});

const draftOf = (text: string): EditorDraft => ({ name: "nightly-triage", scope: { kind: "global" }, text, savedText: TRIAGE_SOURCE });

/** The designer's side: the draft text lives above the tab, as in the editor. */
function Editor({ initial, schema, readOnly = false, seen }: { initial: string; schema: unknown; readOnly?: boolean; seen: string[] }) {
  const [text, setText] = useState(initial);
  return (
    <ParametersTab
      draft={draftOf(text)}
      spec={specWith(schema)}
      readOnly={readOnly}
      onChange={(next) => {
        seen.push(next);
        setText(next);
      }}
    />
  );
}

const card = (field: string) => screen.getByRole("region", { name: field });
const modeSelect = (field: string) => within(card(field)).getByRole("combobox", { name: `${field} binding` });
const lineOf = (text: string | undefined, key: string) => text?.split("\n").find((l) => l.startsWith(`  ${key}`));

describe("ParametersTab", () => {
  it("loaded: one card per schema field with the binding the text holds", () => {
    render(<Editor initial={TRIAGE_SOURCE} schema={TRIAGE_SCHEMA} seen={[]} />);
    expect(screen.getAllByRole("region").map((r) => within(r).getByRole("heading").textContent)).toEqual(["topic", "limit", "labels", "dry_run"]);
    expect(modeSelect("topic")).toHaveValue("ask");
    expect(within(card("topic")).getByText("The run form asks for this every time.")).toBeInTheDocument();
    expect(within(card("topic")).getByText(OPTIONAL_FIELD_NOTE)).toBeInTheDocument();
    // The card names the field's description, and the value form keeps it for its controls.
    expect(within(card("labels")).getAllByText("Labels, one per issue")).toHaveLength(2);
    expect(within(card("topic")).getByText("What to work on")).toBeInTheDocument();
    expect(modeSelect("limit")).toHaveValue("default");
    expect(within(card("limit")).getByRole("spinbutton", { name: "Default value" })).toHaveValue(3);
    expect(within(card("limit")).queryByText(OPTIONAL_FIELD_NOTE)).toBeNull();
    expect(modeSelect("dry_run")).toHaveValue("fixed");
    expect(within(card("dry_run")).getByRole("checkbox", { name: "Fixed value" })).toBeChecked();
    expect(within(card("dry_run")).getByText("Bound by the sequence. Never asked for, and supplying it at run time is an error.")).toBeInTheDocument();
  });

  it("a project field's value form offers the projects and keeps the field's description", async () => {
    const { fake, restore } = installFakeRunner();
    try {
      fake.on("project", () => printed([{ id: "p1", name: "Board", slug: "board", root: "/src/board", codeIndexable: false }]));
      const schema = { properties: { repo: { type: "string", format: "project-id", description: "Where the triage runs" } } };
      const source = "name: nightly-triage\ninput:\n  repo: {type: string, default: p1}\nsteps: []\n";
      render(<Editor initial={source} schema={schema} seen={[]} />);
      const value = within(card("repo")).getByRole("combobox", { name: "Default value" });
      expect(await within(value).findByRole("option", { name: "Board" })).toBeInTheDocument();
      expect(value).toHaveValue("p1");
      expect(value).toHaveAccessibleDescription("Where the triage runs");
    } finally {
      restore();
    }
  });

  it("writes each change into the draft text: default, its value, then fixed", async () => {
    const seen: string[] = [];
    render(<Editor initial={TRIAGE_SOURCE} schema={TRIAGE_SCHEMA} seen={seen} />);
    await userEvent.selectOptions(modeSelect("topic"), "default");
    expect(lineOf(seen.at(-1), "topic")).toBe('  topic?: {type: string, default: ""}   # what to work on');
    await userEvent.type(within(card("topic")).getByRole("textbox", { name: "Default value" }), "x");
    expect(lineOf(seen.at(-1), "topic")).toBe("  topic?: {type: string, default: x}   # what to work on");
    await userEvent.selectOptions(modeSelect("topic"), "fixed");
    expect(lineOf(seen.at(-1), "topic")).toBe("  topic: {type: string, fixed: x}   # what to work on");
    expect(within(card("topic")).getByRole("textbox", { name: "Fixed value" })).toHaveValue("x");
    expect(within(card("topic")).queryByText(OPTIONAL_FIELD_NOTE)).toBeNull();
    await userEvent.selectOptions(modeSelect("topic"), "ask");
    expect(lineOf(seen.at(-1), "topic")).toBe("  topic: {type: string}   # what to work on");
    expect(within(card("topic")).queryByRole("textbox")).toBeNull();
  });

  it("starts a value from the field's schema when leaving ask", async () => {
    const seen: string[] = [];
    render(<Editor initial={TRIAGE_SOURCE} schema={TRIAGE_SCHEMA} seen={seen} />);
    await userEvent.selectOptions(modeSelect("labels"), "ask");
    await userEvent.selectOptions(modeSelect("labels"), "fixed");
    expect(seen.at(-1)).toContain("    fixed: []\n");
  });

  it("error: a field the text no longer declares shows the message above the cards and leaves the text", async () => {
    const seen: string[] = [];
    const schema = { properties: { ...TRIAGE_SCHEMA.properties, gone: { type: "string" } } };
    render(<Editor initial={TRIAGE_SOURCE} schema={schema} seen={seen} />);
    await userEvent.selectOptions(modeSelect("gone"), "fixed");
    expect(screen.getByRole("alert")).toHaveTextContent("the buffer's input: map declares no field 'gone'");
    expect(seen).toEqual([]);
    expect(modeSelect("gone")).toHaveValue("ask");
    // the next good change clears the line
    await userEvent.selectOptions(modeSelect("limit"), "ask");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(seen).toHaveLength(1);
  });

  it("error: text with a syntax error still shows its bindings and refuses changes", async () => {
    const seen: string[] = [];
    const broken = TRIAGE_SOURCE.replace("options: [ approve, reject ]", "options: [ approve, reject");
    render(<Editor initial={broken} schema={TRIAGE_SCHEMA} seen={seen} />);
    expect(modeSelect("limit")).toHaveValue("default");
    await userEvent.selectOptions(modeSelect("limit"), "fixed");
    expect(screen.getByRole("alert").textContent).toMatch(/^the buffer is not valid YAML, /);
    expect(seen).toEqual([]);
  });

  it("read-only: the binding selects and value forms are disabled", () => {
    render(<Editor initial={TRIAGE_SOURCE} schema={TRIAGE_SCHEMA} readOnly seen={[]} />);
    for (const field of ["topic", "limit", "labels", "dry_run"]) expect(modeSelect(field)).toBeDisabled();
    expect(within(card("limit")).getByRole("spinbutton", { name: "Default value" })).toBeDisabled();
    expect(within(card("labels")).getAllByRole("textbox").every((box) => (box as HTMLInputElement).matches(":disabled"))).toBe(true);
    expect(within(card("dry_run")).getByRole("checkbox")).toBeDisabled();
  });

  it.each([
    ["no input schema", undefined],
    ["a schema without properties", { type: "object" }],
    ["properties that are not field schemas", { properties: { topic: "string" } }],
  ])("empty: %s", (_, schema) => {
    render(<Editor initial={TRIAGE_SOURCE} schema={schema} seen={[]} />);
    expect(screen.getByText("This sequence declares no input fields.")).toBeInTheDocument();
    expect(screen.getByText("Add an input: map in the YAML view, and its fields appear here.")).toBeInTheDocument();
    expect(screen.queryByRole("region")).toBeNull();
  });
});
