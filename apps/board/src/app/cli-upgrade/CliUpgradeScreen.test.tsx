import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { CliUpgradeScreen } from "./CliUpgradeScreen";
import type { Quiescence } from "../../services/quiescence/client";

const versions = { installed: { product: "1.6.1", contract: "3" }, bundled: { product: "1.7.0", contract: "3" } };
const noEvents = async () => () => undefined;
const busy: Quiescence = { quiet: false, blockers: [{ kind: "dispatch", count: 1, detail: "1 job" }] };

describe("CliUpgradeScreen", () => {
  it("words a failed restart as such, and offers the terminal", async () => {
    const onUpgraded = vi.fn();
    render(
      <CliUpgradeScreen
        {...versions}
        onUpgraded={onUpgraded}
        onDismiss={() => undefined}
        subscribe={noEvents}
        quiescence={async () => busy}
        upgrade={async () => ({ ok: false, stage: "restarting", message: "Restart failed" })}
      />,
    );
    await act(async () => undefined);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Update anyway, interrupting it" })));
    expect(screen.getByRole("alert").textContent).toBe(
      "The update failed: the new version installed, but restarting the services failed: Restart failedYou can run orlim update in a terminal instead.",
    );
    expect(onUpgraded).not.toHaveBeenCalled();
  });

  it("Not now renders nothing and tells the owner", async () => {
    const onDismiss = vi.fn();
    const { container } = render(
      <CliUpgradeScreen {...versions} onUpgraded={() => undefined} onDismiss={onDismiss} subscribe={noEvents} quiescence={async () => busy} />,
    );
    await act(async () => undefined);
    fireEvent.click(screen.getByRole("button", { name: "Not now" }));
    expect(onDismiss).toHaveBeenCalledOnce();
    expect(container.innerHTML).toBe("");
  });
});
