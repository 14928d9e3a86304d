import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { disabledTelemetry } from "../../telemetry/client";
import type { BootstrapRecord, DistroCapabilities, WslProbeResult } from "./machine";
import { recordToSave } from "./native";
import type { SudoGrant } from "./sudo-grant";
import { WslBootstrapWizard, type WslBootstrapDeps } from "./WslBootstrapWizard";

const check = (text: string) => ({ code: 0, text });
const windows = (list: string): WslProbeResult => ({
  platform: "windows",
  wslExePresent: true,
  version: check("WSL version: 2"),
  status: check("Default Version: 2"),
  list: check(list),
});
const readyList = "NAME STATE VERSION\n* Ubuntu-24.04 Running 2\n";
const catalog = JSON.stringify({ kind: "setup-questions", version: 1, questions: [] });
const report = JSON.stringify({ kind: "setup-report", version: 1, items: [], deferred: [] });

function machine(start: { probe: WslProbeResult | null; capabilities?: DistroCapabilities | null }) {
  const state = { probe: start.probe, record: null as BootstrapRecord | null, capabilities: start.capabilities ?? null, grant: null as SudoGrant | null };
  const calls: string[] = [];
  const deps: WslBootstrapDeps = {
    probe: async () => state.probe,
    readRecord: async () => state.record,
    saveRecord: async (step, options = {}) => {
      calls.push(`save ${step}${options.pending ? " pending" : options.lastError ? " failed" : ""}`);
      state.record = recordToSave(step, options);
    },
    installFeature: async () => calls.push("installFeature"),
    installDistro: async () => calls.push("installDistro"),
    configureDistro: async () => calls.push("configure"),
    probeCapabilities: async () => state.capabilities,
    authorizeDistro: async (distro, user, grantSudo) => {
      calls.push(`authorize ${distro} ${user} ${grantSudo}`);
      state.capabilities = { passwordlessSudo: true, systemd: true, defaultUser: user };
    },
    revokeSudo: async (distro) => calls.push(`revoke ${distro}`),
    restart: async () => calls.push("restart"),
    listen: async () => () => undefined,
    provision: async () => (calls.push("provision"), report),
    questions: async () => catalog,
    hasBundledCli: async () => true,
    reporter: disabledTelemetry,
    grants: { read: () => state.grant, write: (g) => void (state.grant = g) },
  };
  return { state, calls, deps };
}

describe("WslBootstrapWizard", () => {
  it("a probe that fails offers a re-check, and never claims Orlim is installed", async () => {
    const m = machine({ probe: null });
    render(<WslBootstrapWizard problem={null} onBootstrapped={() => undefined} deps={m.deps} />);
    expect(await screen.findByRole("heading", { name: "Orlim could not check WSL on this machine" })).toBeInTheDocument();
    expect(screen.queryByText(/Orlim is installed inside WSL2/)).toBeNull();
    m.state.probe = windows("NAME STATE VERSION\n");
    await userEvent.click(screen.getByRole("button", { name: "Check again" }));
    expect(await screen.findByRole("button", { name: "Install Ubuntu-24.04" })).toBeInTheDocument();
  });

  it("a declined elevation shows the message and offers the step again", async () => {
    const m = machine({ probe: { ...windows(""), wslExePresent: false } });
    m.deps.installFeature = () => Promise.reject("Error 0x800704c7: the operation was cancelled by the user");
    render(<WslBootstrapWizard problem={null} onBootstrapped={() => undefined} deps={m.deps} />);
    await userEvent.click(await screen.findByRole("button", { name: "Install WSL" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Error 0x800704c7");
    expect(await screen.findByRole("button", { name: "Install WSL again" })).toBeEnabled();
    expect(m.calls).toEqual(["save installWsl pending", "save installWsl failed"]);
  });

  it("the install step's log takes the native side's batches of lines", async () => {
    const m = machine({ probe: { ...windows(""), wslExePresent: false } });
    let deliver: (payload: unknown) => void = () => undefined;
    m.deps.listen = async (event, handler) => {
      if (event === "wsl-bootstrap://log") deliver = handler;
      return () => undefined;
    };
    m.deps.installFeature = () => new Promise(() => undefined);
    render(<WslBootstrapWizard problem={null} onBootstrapped={() => undefined} deps={m.deps} />);
    await userEvent.click(await screen.findByRole("button", { name: "Install WSL" }));
    await act(async () => deliver(["Installing: Windows Subsystem for Linux", "Downloading 10%"]));
    await act(async () => deliver(["Installed."]));
    expect(screen.getByTestId("setup-log")).toHaveTextContent(/Installing: Windows Subsystem for Linux.*Downloading 10%.*Installed\./);
  });

  it("a sudo grant is recorded, and removed once after the provisioning succeeded", async () => {
    const m = machine({ probe: windows(readyList), capabilities: { passwordlessSudo: false, systemd: true, defaultUser: "op" } });
    const onBootstrapped = vi.fn();
    render(<WslBootstrapWizard problem={null} onBootstrapped={onBootstrapped} deps={m.deps} />);
    await userEvent.click(await screen.findByRole("button", { name: "Authorize Ubuntu-24.04" }));
    expect(m.state.grant).toEqual({ distro: "Ubuntu-24.04", state: "granted" });
    await userEvent.click(await screen.findByRole("button", { name: "Install and set up" }));
    await screen.findByRole("heading", { name: "Orlim is set up" });
    expect(m.calls).toEqual([
      "save authorize pending",
      "authorize Ubuntu-24.04 op true",
      "save authorize",
      "save provision pending",
      "provision",
      "revoke Ubuntu-24.04",
      "save provision",
    ]);
    expect(m.state.grant).toBeNull();
    await act(() => userEvent.click(screen.getByRole("button", { name: "Continue" })));
    expect(onBootstrapped).toHaveBeenCalledOnce();
  });

  it("skipping sudo turns the authorize card into the provisioning step, with nothing run", async () => {
    const m = machine({ probe: windows(readyList), capabilities: { passwordlessSudo: false, systemd: true, defaultUser: "op" } });
    m.deps.hasBundledCli = async () => false;
    const onBootstrapped = vi.fn();
    render(<WslBootstrapWizard problem={null} onBootstrapped={onBootstrapped} deps={m.deps} />);
    await userEvent.click(await screen.findByRole("button", { name: "Skip and install without sudo" }));
    expect(screen.getByRole("heading", { name: "Install Orlim inside Ubuntu-24.04" })).toBeInTheDocument();
    expect(m.calls).toEqual([]);
    // The operator runs the installer in the distribution, outside the board: the card offers no button.
    expect(screen.queryByRole("button")).toBeNull();
    expect(onBootstrapped).not.toHaveBeenCalled();
    expect(m.calls).toEqual([]);
  });
});

describe("WslBootstrapWizard with a home problem", () => {
  it("nothing left to set up but the home unreachable: the problem screen, with no button", async () => {
    const m = machine({ probe: { ...windows(""), platform: "notWindows" } });
    render(<WslBootstrapWizard problem={{ kind: "unavailable", reason: "wsl.exe timed out" }} onBootstrapped={vi.fn()} deps={m.deps} />);
    expect(await screen.findByText(/wsl\.exe timed out/)).toBeInTheDocument();
    expect(screen.getByText("Orlim cannot reach its Linux backend")).toBeInTheDocument();
    expect(screen.queryByRole("button")).toBeNull();
  });
});
