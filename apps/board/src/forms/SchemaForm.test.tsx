import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { SchemaForm, type SchemaFormProps } from "./SchemaForm";

// Several clicks and keystrokes each: room for a loaded machine.
vi.setConfig({ testTimeout: 20_000 });

function Host(props: Omit<SchemaFormProps, "value" | "onChange"> & { initial?: unknown; seen: unknown[] }) {
  const { initial, seen, ...rest } = props;
  const [value, setValue] = useState<unknown>(initial);
  return (
    <SchemaForm
      {...rest}
      value={value}
      onChange={(v) => {
        seen.push(v);
        setValue(v);
      }}
    />
  );
}

const roles = {
  type: "object",
  properties: {
    planner: { format: "harness-model", enum: ["claude", "claude:opus", "codex", "codex:gpt-5.5"] },
    coder: { format: "harness-model", enum: ["claude:opus", "codex", "cursor:fast"] },
  },
};

test("changing the harness keeps the model only when the new harness offers it", async () => {
  const seen: unknown[] = [];
  render(<Host schema={{ ...roles, properties: { planner: roles.properties.planner } }} initial={{ planner: "claude:opus" }} seen={seen} />);
  await userEvent.selectOptions(screen.getByLabelText("planner harness"), "codex");
  expect(seen.at(-1)).toEqual({ planner: "codex" });
  await userEvent.selectOptions(screen.getByLabelText("planner model"), "gpt-5.5");
  expect(seen.at(-1)).toEqual({ planner: "codex:gpt-5.5" });
});

test("a stored harness outside the offer reads unavailable, outside the enum unknown", () => {
  render(<SchemaForm schema={roles} value={{ planner: "codex:x", coder: "gemini" }} onChange={() => {}} availableProviders={["claude"]} />);
  expect(screen.getByRole("option", { name: "codex (unavailable)" })).toBeDisabled();
  expect(screen.getByRole("option", { name: "gemini (unknown)" })).toBeDisabled();
  expect(screen.getByRole("option", { name: "x (unknown)" })).toBeDisabled();
});

test("the All roles bar sets the bare harness only where the enum lists it", async () => {
  const seen: unknown[] = [];
  render(<Host schema={roles} initial={{ planner: "claude", coder: "cursor:fast" }} seen={seen} />);
  await userEvent.selectOptions(screen.getByLabelText("All roles harness"), "codex");
  await userEvent.selectOptions(screen.getByLabelText("All roles model"), "gpt-5.5");
  // The coder offers codex without that model: the bare harness.
  expect(seen.at(-1)).toEqual({ planner: "codex:gpt-5.5", coder: "codex" });
  await userEvent.selectOptions(screen.getByLabelText("All roles harness"), "claude");
  // claude alone is not in the coder's enum: left as it was.
  expect(seen.at(-1)).toEqual({ planner: "claude", coder: "codex" });
  await userEvent.selectOptions(screen.getByLabelText("All roles harness"), "");
  expect(seen.at(-1)).toEqual({});
});

test("the Advanced disclosure starts open only when every property is optional", () => {
  const optional = { type: "object", properties: { a: { type: "string" }, b: { type: "string" } } };
  const { unmount } = render(<SchemaForm schema={optional} value={{}} onChange={() => {}} groupOptional />);
  expect(screen.getByText("Advanced (2)").closest("details")).toHaveAttribute("open");
  unmount();
  render(<SchemaForm schema={{ ...optional, required: ["a"] }} value={{}} onChange={() => {}} groupOptional />);
  expect(screen.getByText("Advanced (1)").closest("details")).not.toHaveAttribute("open");
});

test.each([
  ["an array of objects", { type: "array", items: { type: "object" } }],
  ["a null type", { type: "null" }],
])("%s renders the unsupported notice", (_, node) => {
  render(<SchemaForm schema={{ type: "object", properties: { odd: node } }} value={{}} onChange={() => {}} />);
  expect(screen.getByText("odd: unsupported schema; use Raw JSON")).toBeInTheDocument();
});

test("an integer field refuses a fraction instead of truncating it", () => {
  const seen: unknown[] = [];
  render(<Host schema={{ type: "object", properties: { n: { type: "integer" } } }} initial={{}} seen={seen} />);
  fireEvent.change(screen.getByLabelText("n"), { target: { value: "1.5" } });
  expect(screen.getByRole("alert")).toHaveTextContent("Enter a whole number.");
  expect(seen).toEqual([]);
  fireEvent.change(screen.getByLabelText("n"), { target: { value: "12" } });
  expect(seen).toEqual([{ n: 12 }]);
  expect(screen.queryByRole("alert")).not.toBeInTheDocument();
});

test("enum members keep their type; the empty option clears; knowledge scope labels the empty option", async () => {
  const seen: unknown[] = [];
  const schema = { type: "object", properties: { level: { enum: [1, 2, "high"], "x-knowledge-scope": true } } };
  render(<Host schema={schema} initial={{}} seen={seen} runProjectId="p1" />);
  expect(screen.getByRole("option", { name: "default: project" })).toBeInTheDocument();
  await userEvent.selectOptions(screen.getByLabelText("level"), "2");
  expect(seen.at(-1)).toEqual({ level: 2 });
  await userEvent.selectOptions(screen.getByLabelText("level"), "");
  expect(seen.at(-1)).toEqual({});
});

test("a field named like an inherited member starts empty and keeps what is typed", async () => {
  const seen: unknown[] = [];
  render(<Host schema={{ type: "object", properties: { constructor: { type: "string" }, toString: { type: "string" } } }} initial={{}} seen={seen} />);
  const field = screen.getByLabelText("constructor");
  expect(field).toHaveValue("");
  fireEvent.change(field, { target: { value: "x" } });
  expect(seen.at(-1)).toEqual({ constructor: "x" });
});
