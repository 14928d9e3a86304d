import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { ForemanStatusProvider } from "../../services/foreman/status";
import { installFakeRunner, printed, type FakeCliRunner } from "../../services/testing/fake-runner";
import { getToasts } from "../../ui/toast-store";
import { NavigationProvider } from "../../views/navigation";
import { GuideDock } from "./GuideDock";
import { guidedPath } from "./guided-paths";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

const green = { overall: "green", checkedAt: "t", services: { dispatch: { green: true, detail: "ok" } } };

function renderDock(props: { collapsed?: boolean; navigate?: () => void } = {}) {
  return render(
    <ForemanStatusProvider>
      <NavigationProvider navigate={props.navigate ?? (() => undefined)} pendingTarget={null} clearTarget={() => undefined} openUpdate={() => undefined}>
        <GuideDock
          path={guidedPath("first-code")!}
          collapsed={props.collapsed ?? false}
          activeId="sequence"
          onToggleCollapsed={() => undefined}
          onDismiss={() => undefined}
          onPickAnother={() => undefined}
        />
      </NavigationProvider>
    </ForemanStatusProvider>,
  );
}

describe("GuideDock", () => {
  it("a failing Start everything shows its error toast and frees the button", async () => {
    fake.on("foreman", (call) => (call.args[0] === "up" ? { code: 64, stderr: "no such stack" } : printed(green)));
    fake.on("project", () => printed([]));
    fake.on("sequence", () => printed([]));
    renderDock();
    await userEvent.click(screen.getByRole("button", { name: "Start everything" }));
    expect(getToasts().at(-1)?.message).toBe("Start everything failed: foreman up failed: no such stack");
    expect(screen.getByRole("button", { name: "Start everything" })).toBeEnabled();
  });

  it("marks the probed steps, and a collapsed dock does not probe", async () => {
    fake.on("foreman", () => printed(green));
    fake.on("project", () => printed([]));
    fake.on("sequence", () => printed([]));
    const { unmount } = renderDock({ collapsed: true });
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(fake.calls.filter((c) => c.app !== "foreman")).toEqual([]);
    expect(screen.getByRole("button", { name: "Expand guided path" })).toHaveAttribute("aria-expanded", "false");
    unmount();
    renderDock();
    expect(await screen.findByRole("img", { name: "done" })).toBeInTheDocument();
    expect(fake.calls.map((c) => c.app)).toEqual(expect.arrayContaining(["project", "sequence"]));
  });
});
