import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { disabledTelemetry } from "../../telemetry/client";
import type { ProvisionOptions } from "../setup-commands";
import { ProvisionWizard, type ProvisionWizardDeps } from "./ProvisionWizard";

const q = (extra: object) => ({ group: "Database", prompt: "?", reason: "", available: true, ...extra });
const catalog = JSON.stringify({
  kind: "setup-questions",
  version: 1,
  questions: [
    q({ id: "db.target", label: "Where", kind: "choose", default: "local", options: [{ value: "local", label: "Here" }, { value: "remote", label: "Elsewhere" }] }),
    q({ id: "db.password", label: "Password", kind: "text", input: "secret", default: "", askedWhen: { id: "db.target", equals: "remote" } }),
    q({ id: "proxy", label: "Proxy", kind: "text", input: "url", default: "", available: false }),
  ],
});
const report = JSON.stringify({
  kind: "setup-report",
  version: 1,
  items: [
    { id: "db.target", outcome: "unauthorized" },
    { id: "x", outcome: "installed", action: { id: "ollama", label: "Install Ollama", command: "orlim setup ollama" } },
  ],
  deferred: [{ what: "Sign in", how: "orlim login" }],
});

function harness(overrides: Partial<ProvisionWizardDeps> = {}) {
  const handlers: ((payload: unknown) => void)[] = [];
  const deps: ProvisionWizardDeps = {
    listen: async (_event, handler) => (handlers.push(handler), () => undefined),
    questions: async () => catalog,
    provision: vi.fn(async () => report),
    reporter: disabledTelemetry,
    ...overrides,
  };
  const emit = (payload: string | string[]) => act(() => handlers.forEach((h) => h(payload)));
  return { deps, emit };
}

describe("ProvisionWizard", () => {
  it("asks, sends the answers, masks the secret in the log and shows the results", async () => {
    let finish: (reply: string) => void = () => undefined;
    const { deps, emit } = harness({ provision: vi.fn((_o: ProvisionOptions) => new Promise<string>((r) => (finish = r))) });
    const onProvisioned = vi.fn();
    render(<ProvisionWizard deps={deps} onProvisioned={onProvisioned} />);
    await screen.findByRole("radiogroup", { name: "Where" });
    // A text question is required, available or not: a blank one blocks the run.
    expect(screen.getByLabelText("Proxy")).toBeRequired();
    expect(screen.getByRole("button", { name: "Install and set up" })).toBeDisabled();
    fireEvent.change(screen.getByLabelText("Proxy"), { target: { value: "http://proxy:3128" } });
    expect(screen.getByRole("button", { name: "Install and set up" })).toBeEnabled();

    fireEvent.click(screen.getByRole("radio", { name: "Elsewhere" }));
    expect(screen.getByRole("button", { name: "Install and set up" })).toBeDisabled();
    fireEvent.change(screen.getByLabelText("Password"), { target: { value: "hunter2" } });
    expect(screen.getByLabelText("Password")).toHaveAttribute("type", "password");
    fireEvent.click(screen.getByRole("button", { name: "Install and set up" }));
    expect(deps.provision).toHaveBeenCalledWith({ answers: { "db.target": "remote", "db.password": "hunter2", proxy: "http://proxy:3128" } });
    expect(screen.getByRole("button", { name: "Installing…" })).toBeDisabled();

    await emit("connecting with hunter2");
    expect(screen.getByTestId("setup-log")).toHaveTextContent("connecting with ••••••");
    expect(document.body.textContent).not.toContain("hunter2");

    await act(async () => finish(report));
    expect(screen.getByRole("heading", { name: "Setup finished with problems" })).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent("Where: needs sudo, and setup had no way to authenticate it");
    expect(screen.getByText("Next steps")).toBeInTheDocument();
    expect(screen.getByText("orlim login")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Continue" }));
    expect(onProvisioned).toHaveBeenCalledOnce();
  });

  it("a failed run keeps its log and answers, and Try again runs them again", async () => {
    const provision = vi.fn().mockRejectedValueOnce("orlim setup exited 1").mockResolvedValue(null);
    const { deps, emit } = harness({ provision });
    render(<ProvisionWizard deps={deps} onProvisioned={() => undefined} />);
    await userEvent.type(await screen.findByLabelText("Proxy"), "http://proxy:3128");
    await userEvent.click(await screen.findByRole("button", { name: "Install and set up" }));
    await emit("step 1");
    expect(await screen.findByRole("alert")).toHaveTextContent("orlim setup exited 1");
    expect(screen.getByTestId("setup-log")).toHaveTextContent("step 1");
    await userEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(provision.mock.calls[1]).toEqual(provision.mock.calls[0]);
    expect(await screen.findByRole("heading", { name: "Setup finished, but did not say what it did" })).toBeInTheDocument();
    expect(screen.getByRole("status")).toHaveTextContent("Orlim could not read setup’s report (orlim setup printed no report).");
  });

  it("takes lines in batches and keeps the whole log, following its end through the virtualised pane", async () => {
    const { deps, emit } = harness({ provision: vi.fn(() => new Promise<string>(() => undefined)) });
    render(<ProvisionWizard deps={deps} onProvisioned={() => undefined} />);
    fireEvent.change(await screen.findByLabelText("Proxy"), { target: { value: "http://proxy:3128" } });
    await userEvent.click(await screen.findByRole("button", { name: "Install and set up" }));
    await emit(Array.from({ length: 2500 }, (_, i) => `line ${i}`));
    await emit("line 2500");
    const pane = screen.getByTestId("setup-log");
    const drawn = within(pane).getAllByRole("listitem");
    expect(drawn.length).toBeLessThan(200);
    expect(drawn.at(-1)).toHaveTextContent(/^line 2500$/);
    expect(drawn.at(-1)).toHaveAttribute("aria-setsize", "2501");
    expect(screen.queryByTestId("setup-log-note")).toBeNull();
    // The first line is still there: scrolled back to the top, it is drawn.
    await act(async () => {
      pane.scrollTo({ top: 0 });
    });
    expect(within(pane).getAllByRole("listitem")[0]).toHaveTextContent(/^line 0$/);
  });

  it("an unreadable catalog shows its error, and Check again reads it again", async () => {
    const questions = vi.fn().mockResolvedValueOnce("garbage").mockResolvedValue(catalog);
    render(<ProvisionWizard deps={harness({ questions }).deps} onProvisioned={() => undefined} />);
    expect(await screen.findByRole("alert")).toHaveTextContent(/^orlim setup --questions printed no usable output/);
    await userEvent.click(screen.getByRole("button", { name: "Check again" }));
    expect(await screen.findByRole("radiogroup", { name: "Where" })).toBeInTheDocument();
  });
});
