import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeShell, type FakeShell } from "../../bridge/testing/fake-shell";
import { installFakeRunner, printed, type FakeCliRunner } from "../../services/testing/fake-runner";
import { ForemanStatusProvider } from "../../services/foreman/status";
import { getToasts } from "../../ui/toast-store";
import { NavigationProvider } from "../../views/navigation";
import { docsAddressFor, docsSiteAddress, openDocsSite } from "./docs";
import { GuideDock } from "./GuideDock";
import { guidedPath } from "./guided-paths";
import { HelpDialog } from "./HelpDialog";

let shell: FakeShell;
let fake: FakeCliRunner;
let restoreRunner: () => void;
beforeEach(() => {
  shell = installFakeShell();
  shell.reply("orlim_open_url", null);
  ({ fake, restore: restoreRunner } = installFakeRunner());
});
afterEach(() => {
  restoreRunner();
  shell.uninstall();
});

describe("the documentation address", () => {
  it.each<[unknown, string | null]>([
    [undefined, null],
    ["   ", null],
    ["docs.example.test", null],
    ["javascript:alert(1)", null],
    [" https://docs.example.test/board/ ", "https://docs.example.test/board"],
    ["http://127.0.0.1:8080", "http://127.0.0.1:8080"],
  ])("setting %j gives %j", (setting, address) => {
    expect(docsAddressFor(setting)).toBe(address);
  });

  it("a named address is opened", async () => {
    expect(await openDocsSite("https://docs.example.test")).toBe(true);
    expect(shell.callsOf("orlim_open_url")).toEqual([{ url: "https://docs.example.test" }]);
  });
});

// The suites set no VITE_BOARD_DOCS_URL: this is a build that names no documentation site.
describe("a build that names no documentation address", () => {
  it("has none", () => expect(docsSiteAddress).toBeNull());

  it("Help says so and opens nothing", async () => {
    let closed = false;
    render(<HelpDialog onClose={() => (closed = true)} onOpenGuide={() => undefined} />);
    const choice = screen.getByRole("button", { name: /Documentation/ });
    expect(choice).toHaveTextContent("This build names no documentation address.");
    await userEvent.click(choice);
    expect(closed).toBe(true);
    expect(getToasts().at(-1)?.message).toBe("This build names no documentation address.");
    expect(shell.callsOf("orlim_open_url")).toEqual([]);
  });

  it("the guide's docs action says so and opens nothing", async () => {
    fake.on("foreman", () => printed({ overall: "green", checkedAt: "t", services: {} }));
    fake.on("project", () => printed([]));
    fake.on("sequence", () => printed([]));
    render(
      <ForemanStatusProvider>
        <NavigationProvider navigate={() => undefined} pendingTarget={null} clearTarget={() => undefined} openUpdate={() => undefined}>
          <GuideDock
            path={guidedPath("first-code")!}
            collapsed={false}
            activeId="sequence"
            onToggleCollapsed={() => undefined}
            onDismiss={() => undefined}
            onPickAnother={() => undefined}
          />
        </NavigationProvider>
      </ForemanStatusProvider>,
    );
    await userEvent.click(screen.getByRole("button", { name: "How to write a brief" }));
    expect(getToasts().at(-1)?.message).toBe("This build names no documentation address.");
    expect(shell.callsOf("orlim_open_url")).toEqual([]);
  });
});
