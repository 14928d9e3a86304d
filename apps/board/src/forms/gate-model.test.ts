import type { GateFormField } from "../services/sequence/client";
import { editFormValues, guidanceNote, isCredentialPath, orderActions, quotedList, withFormValues, type GateAction } from "./gate-model";

const fields: GateFormField[] = [
  { key: "lane", label: "Lane", control: "select", options: [{ label: "Fast", value: "fast" }, { label: "Careful", value: "careful" }] },
  {
    key: "model",
    label: "Model",
    control: "select",
    options: [{ label: "S", value: "small" }, { label: "M", value: "medium" }, { label: "L", value: "large" }],
    optionsBy: { field: "lane", options: { fast: ["small", "medium"], careful: ["large", "medium"] }, defaults: { fast: "small", careful: "large" } },
  },
];

test.each([
  ["an untouched dependent moves to the new default", { lane: "fast", model: "small" }, { lane: "careful", model: "large" }],
  ["a changed dependent that stays offered is left alone", { lane: "fast", model: "medium" }, { lane: "careful", model: "medium" }],
])("%s", (_, before, after) => {
  expect(editFormValues(fields, before, "lane", "careful")).toEqual(after);
});

test("a value no longer offered falls back to an offered default or goes", () => {
  const noDefault: GateFormField[] = [fields[0] as GateFormField, { ...(fields[1] as GateFormField), optionsBy: { field: "lane", options: { fast: ["small"], careful: ["large"] } } }];
  expect(editFormValues(noDefault, { lane: "fast", model: "small" }, "lane", "careful")).toEqual({ lane: "careful" });
});

test("form values go under the payload, blank text is dropped, the payload wins a clash", () => {
  expect(withFormValues({ approved: true, lane: "mine" }, { lane: "fast", note: "  ", why: " because " })).toEqual({ lane: "mine", why: "because", approved: true });
  expect(withFormValues("raw", { note: "" })).toBe("raw");
});

const a = (label: string, extra: Partial<GateAction> = {}): GateAction => ({ label, payload: {}, ...extra });

test.each([
  [[], "the feedback action"],
  [["A"], "“A”"],
  [["A", "B", "C"], "“A”, “B” or “C”"],
])("quotedList %j", (labels, text) => expect(quotedList(labels)).toBe(text));

test("guidance note and action order", () => {
  expect(guidanceNote([a("Revise", { textField: "f", textRequired: true }), a("Approve", { textField: "g" })])).toBe(
    "“Revise” requires written guidance. Other actions accept optional guidance.",
  );
  expect(guidanceNote([a("Approve")])).toBeNull();
  expect(orderActions([a("Go", { variant: "primary" }), a("Stop", { variant: "danger" }), a("Wait")]).map((x) => x.label)).toEqual(["Stop", "Wait", "Go"]);
});

test.each([
  ["/home/op/.orlim/daemon-token", true],
  ["/home/op/.orlim/logs/../daemon-token", true],
  ["/tmp/orlim-setup-answers-12-99.json", true],
  ["/home/op/.orlim/secrets/github.pem", true],
  ["/home/op/.orlim/runs/r1/review.md", false],
  ["/src/repo/token-usage.md", false],
])("credential path %s: %s", (path, refused) => {
  expect(isCredentialPath(path, "/home/op/.orlim")).toBe(refused);
});
