import { describe, expect, it, vi } from "vitest";
import type { BootstrapCommands } from "./native";
import { provisionInDistro, runStep, stepExecution } from "./steps";
import { revokeRecordedGrant, type GrantStore, type SudoGrant } from "./sudo-grant";

function memoryGrants(initial: SudoGrant | null = null): GrantStore & { value: SudoGrant | null } {
  const store = {
    value: initial,
    read: () => store.value,
    write: (g: SudoGrant | null) => {
      store.value = g;
    },
  };
  return store;
}

function commands(events: string[], overrides: Partial<BootstrapCommands> = {}): BootstrapCommands {
  const note = (what: string) => async (...args: unknown[]) => {
    events.push(`${what} ${JSON.stringify(args)}`);
  };
  return {
    probe: async () => null,
    readRecord: async () => null,
    saveRecord: async (step, options) => {
      events.push(`save ${step} ${JSON.stringify(options ?? {})}`);
    },
    installFeature: note("installFeature"),
    installDistro: note("installDistro"),
    configureDistro: note("configureDistro"),
    probeCapabilities: async () => null,
    authorizeDistro: note("authorize"),
    revokeSudo: note("revoke"),
    restart: note("restart"),
    ...overrides,
  };
}

const authorize = { kind: "authorize", distro: "U", user: "op", grantSudo: true, enableSystemd: false } as const;

describe("runStep", () => {
  it("writes the record pending, runs, then writes it completed and records the sudo grant", async () => {
    const events: string[] = [];
    const grants = memoryGrants();
    const deps = commands(events);
    const outcome = await runStep(stepExecution(authorize, deps)!, deps, grants);
    expect(outcome).toEqual({ ok: true });
    expect(events).toEqual(['save authorize {"distro":"U","pending":true}', 'authorize ["U","op",true,false]', 'save authorize {"distro":"U"}']);
    expect(grants.value).toEqual({ distro: "U", state: "granted" });
  });

  it("records a failure with its message, and runs the step even when the first save fails", async () => {
    const events: string[] = [];
    const deps = commands(events, {
      saveRecord: vi.fn().mockRejectedValueOnce("disk full").mockResolvedValue(undefined),
      installFeature: () => Promise.reject("Error 0x800704c7"),
    });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const outcome = await runStep(stepExecution({ kind: "installWsl", retry: false }, deps)!, deps, memoryGrants());
    expect(outcome).toEqual({ ok: false, message: "Error 0x800704c7" });
    expect(deps.saveRecord).toHaveBeenLastCalledWith("installWsl", { lastError: "Error 0x800704c7" });
    expect(warn).toHaveBeenCalledWith("board: could not persist the WSL bootstrap record", "disk full");
    warn.mockRestore();
  });

  it.each(["awaitReboot", "done", "recheck"] as const)("%s runs nothing", (kind) => {
    expect(stepExecution({ kind } as never, commands([]))).toBeNull();
  });
});

describe("provisionInDistro", () => {
  it("removes a recorded grant once, after setup and before the record is completed", async () => {
    const events: string[] = [];
    const grants = memoryGrants({ distro: "U", state: "granted" });
    const deps = { ...commands(events), provision: async () => { events.push("provision"); return "report"; } };
    const done = vi.fn();
    await expect(provisionInDistro({ answers: {} }, "U", deps, grants, done)).resolves.toBe("report");
    expect(events).toEqual(['save provision {"distro":"U","pending":true}', "provision", 'revoke ["U"]', 'save provision {"distro":"U"}']);
    expect(grants.value).toBeNull();
    expect(done).toHaveBeenCalledOnce();
  });

  it("keeps the grant when setup fails, so a retry works", async () => {
    const events: string[] = [];
    const grants = memoryGrants({ distro: "U", state: "granted" });
    const deps = { ...commands(events), provision: () => Promise.reject("orlim setup exited 1") };
    await expect(provisionInDistro({ answers: {} }, "U", deps, grants, () => undefined)).rejects.toThrow("orlim setup exited 1");
    expect(events.at(-1)).toBe('save provision {"distro":"U","lastError":"orlim setup exited 1"}');
    expect(events.some((e) => e.startsWith("revoke"))).toBe(false);
    expect(grants.value).toEqual({ distro: "U", state: "granted" });
  });

  it("with no grant recorded removes nothing", async () => {
    const events: string[] = [];
    const deps = { ...commands(events), provision: async () => null };
    await provisionInDistro({ answers: {} }, undefined, deps, memoryGrants(), () => undefined);
    expect(events).toEqual(['save provision {"pending":true}', 'save provision {}']);
  });
});

describe("revokeRecordedGrant", () => {
  it("records a failed removal as failed, and a later success clears it", async () => {
    const grants = memoryGrants({ distro: "U", state: "granted" });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    expect(await revokeRecordedGrant(grants, () => Promise.reject("rm: permission denied"))).toBe(false);
    expect(grants.value).toEqual({ distro: "U", state: "revokeFailed", error: "rm: permission denied" });
    expect(warn).toHaveBeenCalledWith("board: could not remove the sudo grant", "rm: permission denied");
    const revoke = vi.fn().mockResolvedValue(null);
    expect(await revokeRecordedGrant(grants, revoke)).toBe(true);
    expect(revoke).toHaveBeenCalledWith("U");
    expect(grants.value).toBeNull();
    warn.mockRestore();
  });
});
