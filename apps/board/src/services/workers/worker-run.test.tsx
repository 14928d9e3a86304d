import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { availableProviders, modelCatalogueFrom } from "./hooks";
import { enabledProviders, emptyWorkerRunForm, validateWorkerRun, workerRunPayload, type WorkerRunForm } from "./worker-run";
import { WorkerRunFields } from "./WorkerRunFields";

const projects = [{ id: "p1", name: "Board", root: "/src/board" }];
const deps = { globalWorkingDir: async () => "" };
const form = (fields: Partial<WorkerRunForm>): WorkerRunForm => ({ ...emptyWorkerRunForm, prompt: "do it", ...fields });

describe("validateWorkerRun", () => {
  it("refuses a blank prompt before looking at the project", async () => {
    expect(await validateWorkerRun(form({ prompt: "   ", projectId: "missing" }), projects, undefined, deps)).toEqual({ ok: false, error: "Prompt is required." });
    expect(await validateWorkerRun(form({ projectId: "missing" }), projects, undefined, deps)).toEqual({ ok: false, error: "Select a project." });
  });

  it("runs globally in the settings' working folder, empty when unset", async () => {
    const answer = await validateWorkerRun(form({ prompt: " go ", model: "gpt-5.5" }), projects, undefined, deps);
    expect(answer).toEqual({ ok: true, value: { projectName: "global", workingDir: "", prompt: "go", orientation: "implementer", provider: "claude", model: "default" } });
  });

  it("builds the payload of a project run", async () => {
    const answer = await validateWorkerRun(form({ projectId: "p1", provider: "codex", model: "gpt-5.5" }), projects, undefined, deps);
    expect(answer.ok && workerRunPayload(answer.value)).toEqual({
      project: { name: "Board", workingDir: "/src/board", id: "p1" },
      llm: { provider: "codex", model: "gpt-5.5" },
      agent: { orientation: "implementer" },
      prompt: "do it",
    });
  });
});

test("harnesses: all when every one is off, and the doctor removes only those it names broken", () => {
  const off = Object.fromEntries(["claude", "codex", "copilot", "cursor"].map((p) => [`providerEnabled.${p}`, false]));
  expect(enabledProviders(off)).toEqual(["claude", "codex", "copilot", "cursor"]);
  expect(enabledProviders({ "providerEnabled.cursor": false, "providerEnabled.codex": "no" })).toEqual(["claude", "codex", "copilot"]);
  const all = ["claude", "codex", "copilot", "cursor"];
  expect(availableProviders(all, [{ name: "dispatch", ok: false }])).toEqual(all);
  expect(availableProviders(all, [{ name: "codex", ok: false }, { name: "claude", ok: true }])).toEqual(["claude", "copilot", "cursor"]);
});

test("the installed models extend the base list without repeating it", () => {
  const catalogue = modelCatalogueFrom({
    providers: [
      { provider: "claude", ok: true, models: [{ slug: "opus" }, { slug: "claude-new" }] },
      { provider: "codex", ok: false, kind: "not-installed" },
    ],
  });
  expect(catalogue.claude).toEqual(["default", "opus", "sonnet", "haiku", "claude-new"]);
  expect(catalogue.codex?.[0]).toBe("default");
  expect(catalogue.codex).not.toContain("claude-new");
});

test("switching the agent resets a model the new harness lacks", async () => {
  function Form() {
    const [value, setValue] = useState<WorkerRunForm>(form({ model: "opus" }));
    return (
      <WorkerRunFields
        value={value}
        projects={projects}
        idPrefix="w"
        onChange={(c) => setValue((v) => ({ ...v, ...c }))}
        models={{ claude: ["default", "opus"], codex: ["default", "gpt-5.5"], copilot: ["default", "opus"] }}
      />
    );
  }
  render(<Form />);
  await userEvent.selectOptions(screen.getByLabelText(/^Agent/), "copilot");
  expect(screen.getByLabelText("Model")).toHaveValue("opus");
  await userEvent.selectOptions(screen.getByLabelText(/^Agent/), "codex");
  expect(screen.getByLabelText("Model")).toHaveValue("default");
  expect(screen.getByLabelText(/^Project/)).toHaveValue("");
  expect(screen.getByRole("option", { name: "Global (no project)" })).toBeInTheDocument();
});
