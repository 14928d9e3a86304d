import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { ok } from "../../bridge/result";
import { ForemanStatusProvider } from "../../services/foreman/status";
import { installFakeRunner, printed } from "../../services/testing/fake-runner";
import { DevToolsView } from "./DevToolsView";

// Rendering a whole view is slow on a loaded machine; the default leaves no room.
vi.setConfig({ testTimeout: 15_000 });

test("install for real waits for a preview, and a rebuild that cannot start ends failed", async () => {
  const { fake, restore } = installFakeRunner();
  fake.answer("foreman", printed({ overall: "green", checkedAt: "", services: {} }));
  try {
    const installShipped = vi.fn(async () => ({ code: 0, stdout: "would write release-notes.yaml", stderr: "" }));
    render(
      <ForemanStatusProvider>
        <DevToolsView
          readers={{ health: async () => ok({ running: true, pid: 1, backendPid: null, admissionPaused: false }), quiescence: async () => ({ quiet: true, blockers: [] }) }}
          actions={{ installShipped }}
        />
      </ForemanStatusProvider>,
    );
    expect(await screen.findByRole("button", { name: "Pause admission" })).toBeInTheDocument();
    expect(screen.getByText("Nothing is in flight. Safe to reload.")).toBeInTheDocument();
    const real = screen.getByRole("button", { name: "Install for real" });
    expect(real).toBeDisabled();
    fireEvent.click(screen.getByRole("button", { name: "Preview (dry run)" }));
    expect(await screen.findByText("dry run, exit 0")).toBeInTheDocument();
    expect(installShipped).toHaveBeenCalledWith(true);
    expect(real).toBeEnabled();
    fireEvent.click(screen.getByRole("button", { name: "Rebuild binaries" }));
    await waitFor(() => expect(screen.getByText("Rebuild failed")).toBeInTheDocument());
    expect(screen.getByText(/failed to start the rebuild: /)).toBeInTheDocument();
  } finally {
    restore();
  }
});
