import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installFakeShell, type FakeShell } from "./bridge/testing/fake-shell";

const orlimHome = "/home/op/.orlim";
const version = (product: string) => JSON.stringify({ product, contract: "3" });
const contexts = [
  { tenantId: "p", tenantName: null, default: true, personal: true },
  { tenantId: "t", tenantName: "Atlas", default: false, role: "admin" },
];

let shell: FakeShell;

// A native home with the stand-in's answers; `setup-complete` is left to each test.
function nativeHome(installed = "1.0.0"): FakeShell {
  return installFakeShell()
    .refuse("orlim_wsl_bridge", "not on Windows")
    .reply("orlim_root", "/src/orlim")
    .reply("orlim_use_binaries", true)
    .reply("orlim_platform", "linux")
    .reply("orlim_has_bundled_cli", false)
    .reply("orlim_bundled_cli_version", null)
    .reply("plugin:deep-link|get_current", null)
    .file(`${orlimHome}/daemon-token`, "t".repeat(43))
    .file(`${orlimHome}/bin/orlim`, "")
    .program("orlim", (run) => {
      if (run.args.join(" ") === "version --json") return { stdout: `${version(installed)}\n` };
      if (run.args.join(" ") === "context list --json") return { stdout: `${JSON.stringify(contexts)}\n` };
      return { code: 64, stderr: "usage" };
    });
}

// Each test gets fresh modules, so no remembered home or program answer leaks between tests.
async function renderApp() {
  const { App } = await import("./App");
  return render(<App />);
}

// The first import transforms the whole module graph; later ones only evaluate it.
beforeAll(() => import("./App"), 30000);

beforeEach(() => {
  vi.resetModules();
  window.localStorage.clear();
});
// Lets the reads still in flight land inside act.
const settled = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 20)));

afterEach(async () => {
  await settled();
  shell.uninstall();
});

test("a provisioned home waits on the backend card, then shows the main shell on the foreman view", async () => {
  window.localStorage.setItem("board:guide-chooser-seen", "true");
  shell = nativeHome().file(`${orlimHome}/setup-complete`, "");
  await renderApp();
  expect(screen.getByTestId("stage-screen")).toHaveTextContent("Looking for your orlim backend");

  const root = await screen.findByTestId("board-root");
  expect(within(root).getByRole("navigation")).toBeInTheDocument();
  expect(await screen.findByRole("heading", { name: "Foreman", level: 1 }, { timeout: 5000 })).toBeVisible();
  expect(within(root).getByRole("button", { name: "Foreman" })).toHaveAttribute("aria-current", "page");
  // The header holds only its named groups: the context filter stands in the views' own header rows.
  await waitFor(() => expect(shell.runs().map((r) => r.args.join(" "))).toContain("context list --json"));
  expect(within(root.querySelector("header")!).queryByLabelText("Context")).toBeNull();
  expect(shell.runs().map((r) => r.args.join(" "))).toEqual(expect.arrayContaining(["version --json", "context list --json"]));
});

test("on a first run the shell opens on Sequence under the guide chooser; skipping it is stored", async () => {
  shell = nativeHome().file(`${orlimHome}/setup-complete`, "");
  await renderApp();
  const root = await screen.findByTestId("board-root");
  expect(within(root).getByRole("button", { name: "Sequence" })).toHaveAttribute("aria-current", "page");
  const chooser = await screen.findByRole("dialog", { name: "What do you want to do first?" });
  expect(chooser).toContainElement(document.activeElement as HTMLElement);
  await userEvent.keyboard("{Escape}");
  expect(screen.queryByRole("dialog")).toBeNull();
  expect(window.localStorage.getItem("board:guide-chooser-seen")).toBe("true");
});

test("a home without setup-complete shows the not-installed screen until a re-check finds the marker", async () => {
  shell = nativeHome();
  await renderApp();
  const notInstalled = await screen.findByTestId("not-installed");
  expect(notInstalled).toHaveTextContent("Let’s get Orlim running.");
  expect(notInstalled).toHaveTextContent(/curl -fsSL https:\/\/\S+\/main\/install\.sh \| sh/);
  expect(shell.runs()).toEqual([]);

  shell.file(`${orlimHome}/setup-complete`, "");
  await userEvent.click(screen.getByRole("button", { name: "Re-check installation" }));
  expect(await screen.findByTestId("board-root")).toBeInTheDocument();
  expect(screen.queryByTestId("not-installed")).toBeNull();
});

test("the copy button copies the one-liner and says so for a moment", async () => {
  shell = nativeHome();
  const user = userEvent.setup();
  await renderApp();
  await screen.findByTestId("not-installed");
  await user.click(screen.getByRole("button", { name: "copy" }));
  expect(await screen.findByRole("button", { name: "copied" })).toBeInTheDocument();
  expect(await navigator.clipboard.readText()).toMatch(/^curl -fsSL .+ \| sh$/);
});

test("a deep link that arrives behind the install card opens its view once the shell shows", async () => {
  let releaseVersion: (text: string) => void = () => {};
  shell = nativeHome()
    .file(`${orlimHome}/setup-complete`, "")
    .on("orlim_bundled_cli_version", () => new Promise((resolve) => (releaseVersion = resolve)));
  await renderApp();
  expect(await screen.findByText("Checking your orlim installation")).toBeInTheDocument();
  await waitFor(() => expect(shell.listening("deep-link://new-url")).toBe(1));

  act(() => shell.emit("deep-link://new-url", ["orlim://dispatch/job/j1"]));
  act(() => releaseVersion(version("1.0.0")));
  const root = await screen.findByTestId("board-root");
  // Links are taken once per frame.
  await waitFor(() => expect(within(root).getByRole("button", { name: "Dispatch" })).toHaveAttribute("aria-current", "page"));
});

test("a stale installation offers the upgrade, and Not now shows the shell", async () => {
  shell = nativeHome("0.9.0").file(`${orlimHome}/setup-complete`, "").reply("orlim_bundled_cli_version", version("1.0.0"));
  await renderApp();
  expect(await screen.findByTestId("cli-upgrade")).toHaveTextContent("This app ships orlim 1.0.0, but ~/.orlim/bin is running 0.9.0.");
  await userEvent.click(screen.getByRole("button", { name: "Not now" }));
  expect(await screen.findByTestId("board-root")).toBeInTheDocument();
});

test("the sidebar starts expanded unless the stored flag is exactly true, and the flag is written back", async () => {
  shell = nativeHome().file(`${orlimHome}/setup-complete`, "");
  window.localStorage.setItem("board:sidebar-collapsed", "yes");
  const first = await renderApp();
  expect(await screen.findByRole("button", { name: "Collapse sidebar" })).toBeInTheDocument();
  expect(window.localStorage.getItem("board:sidebar-collapsed")).toBe("false");
  await settled();

  await userEvent.click(screen.getByRole("button", { name: "Collapse sidebar" }));
  expect(window.localStorage.getItem("board:sidebar-collapsed")).toBe("true");
  first.unmount();
  // The home is remembered by now, so the second mount resolves at once.
  await act(() => renderApp());
  expect(await screen.findByRole("button", { name: "Expand sidebar" })).toBeInTheDocument();
});
