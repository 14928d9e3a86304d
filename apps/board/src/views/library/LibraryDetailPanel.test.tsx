import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { Activity } from "react";
import { refreshBackendHome } from "../../backend/home";
import { installFakeShell, type FakeShell } from "../../bridge/testing/fake-shell";
import { installFakeRunner, written, type FakeCliRunner, type ScriptedRun } from "../../services/testing/fake-runner";
import { getToasts } from "../../ui/toast-store";
import { afterConfirmPause } from "../../ui/testing/confirm";
import { LibraryDetailPanel } from "./LibraryDetailPanel";

const id = "f1000000-0000-4000-8000-000000000001";
const stored = (body: string, fields: Record<string, unknown> = {}) => ({
  id,
  title: "Runbook",
  category: "rule",
  format: "markdown",
  scope: "global",
  projectId: null,
  tags: ["ops"],
  updatedAt: "2026-01-01T00:00:00Z",
  createdAt: "2026-01-01T00:00:00Z",
  sourcePath: null,
  body,
  ...fields,
});

let fake: FakeCliRunner;
let restoreRunner: () => void;
let shell: FakeShell;
beforeEach(async () => {
  ({ fake, restore: restoreRunner } = installFakeRunner());
  shell = installFakeShell();
  shell.reply("orlim_open_url", null).reply("plugin:opener|reveal_item_in_dir", null);
  await refreshBackendHome();
});
afterEach(() => {
  restoreRunner();
  shell.uninstall();
  delete (window as { pwned?: boolean }).pwned;
});

function serve(doc: Record<string, unknown>, extra: (args: string[]) => ScriptedRun | null = () => null) {
  fake.on("library", ({ args }) => {
    const scripted = extra(args);
    if (scripted) return scripted;
    if (args[0] === "get") return written(doc);
    if (args[0] === "export") return { out: "# Runbook\n" };
    return { code: 2 };
  });
}

const panel = (props: Partial<Parameters<typeof LibraryDetailPanel>[0]> = {}) =>
  render(<LibraryDetailPanel documentId={id} contextId="team" initialTitle="Runbook (loading)" onClose={() => {}} onEdit={() => {}} onRemoved={() => {}} {...props} />);

const body = () => screen.getByTestId("library-document-body");

test("Markdown keeps a GitHub table and loses scripts, handlers and remote images", async () => {
  serve(
    stored(
      '| a | b |\n| - | - |\n| 1 | 2 |\n\n<p onclick="window.pwned = true">raw <b>bold</b></p><script>window.pwned = true</script>\n\n![chart](https://tracker.example/p.gif) [site](https://example.test/s)',
    ),
  );
  panel();
  await screen.findByText("bold");
  expect(body().querySelector("table td")?.textContent).toBe("1");
  expect(body().querySelector("script, [onclick], img")).toBeNull();
  expect(screen.getByText("[image: chart]")).toBeInTheDocument();
  fireEvent.click(screen.getByRole("link", { name: "site" }));
  await waitFor(() => expect(shell.callsOf("orlim_open_url")).toEqual([{ url: "https://example.test/s" }]));
  expect((window as { pwned?: boolean }).pwned).toBeUndefined();
});

test("an HTML document is cleaned by DOMPurify and kept in a box of its own; its links open outside", async () => {
  serve(
    stored(
      '<style>body{display:none}</style><h2 style="color:red">Incident</h2><script>window.pwned=true</script><img src="x" onerror="window.pwned=true" alt="status"><p><a href="https://example.test/t" onclick="window.pwned=true">timeline</a> <a href="javascript:window.pwned=true">bad link</a></p>',
      { format: "html" },
    ),
  );
  panel();
  const host = await screen.findByTestId("library-html-document");
  const content = await waitFor(() => within(host.shadowRoot!.querySelector<HTMLElement>("[data-testid=library-html-content]")!));
  expect(content.getByText("Incident")).toBeInTheDocument();
  const root = host.shadowRoot!;
  expect(root.querySelector("script, [onclick], [onerror]")).toBeNull();
  expect(content.getByText("bad link").getAttribute("href")).toBeNull();
  // The document's style sheet stays in its shadow root: the page is not restyled.
  expect(document.head.textContent).not.toMatch(/display:none/);
  expect(getComputedStyle(document.body).display).not.toBe("none");
  fireEvent.click(content.getByText("timeline"));
  await waitFor(() => expect(shell.callsOf("orlim_open_url")).toEqual([{ url: "https://example.test/t" }]));
  fireEvent.click(content.getByText("bad link"));
  expect(shell.callsOf("orlim_open_url")).toEqual([{ url: "https://example.test/t" }]);
  expect((window as { pwned?: boolean }).pwned).toBeUndefined();
});

// Raw HTML in Markdown meets the GitHub-style allow-list; an HTML document is cleaned
// by DOMPurify, drawn in a shadow root, and nothing of it navigates the page.
const hostile = [
  '<div style="position:fixed" onmouseover="window.pwned=true"><p>Kept text</p></div>',
  "<style>body{display:none}</style>",
  '<noscript><img src="https://tracker.example/n.gif"></noscript>',
  '<p><a href="javascript:window.pwned=true">bad link</a> <img src="https://tracker.example/o.gif" alt="status"></p>',
  '<form action="https://example.test/x"><input name="q"><button formaction="/">Send</button></form>',
  '<map name="m"><area shape="rect" coords="0,0,10,10" href="https://example.test/map" alt="Board map"></map><img usemap="#m" src="data:image/png;base64,iVBORw0KGgo=" alt="mapped">',
  '<svg><a xlink:href="orlim-board://localhost/"><text>svg link</text></a></svg>',
  '<iframe src="https://example.test/frame"></iframe><svg><script>window.pwned=true</script></svg>',
].join("\n\n");

const shadowContent = () => screen.getByTestId("library-html-document").shadowRoot!.querySelector<HTMLElement>("[data-testid=library-html-content]")!;

test.each([
  { format: "markdown", root: body },
  { format: "html", root: shadowContent },
])("$format: raw HTML loses what would run, restyle the page, submit, fetch or navigate", async ({ format, root }) => {
  serve(stored(hostile, { format }));
  panel();
  await waitFor(() => expect(within(root()).getByText("Kept text")).toBeInTheDocument());
  const shown = root();
  expect(shown.querySelector("script, iframe, [onmouseover], [action], [formaction], [xlink\\:href]")).toBeNull();
  expect(shown.textContent).not.toMatch(/tracker|pwned/);
  expect(getComputedStyle(document.body).display).not.toBe("none");
  expect(within(shown).getByText("bad link").getAttribute("href")).toBeNull();
  fireEvent.click(within(shown).getByText("bad link"));
  fireEvent.click(within(shown).getByText("svg link"));
  // A submit, from the button or the field, goes nowhere.
  for (const form of shown.querySelectorAll("form")) {
    const submit = new Event("submit", { bubbles: true, cancelable: true });
    form.dispatchEvent(submit);
    expect(submit.defaultPrevented).toBe(true);
  }
  // The image map's area is a link: it opens through open-URL, the page stays.
  const area = shown.querySelector("area");
  if (area) fireEvent.click(area);
  expect(shell.callsOf("orlim_open_url")).toEqual(area ? [{ url: "https://example.test/map" }] : []);
  expect((window as { pwned?: boolean }).pwned).toBeUndefined();
  if (format === "markdown") {
    expect(shown.querySelector("[style], style, source, form, svg, map")).toBeNull();
    expect(screen.getByText("[image: status]")).toBeInTheDocument();
  }
});

test("switching documents while the first loads never shows the first one", async () => {
  let release: (run: ScriptedRun) => void = () => {};
  fake.on("library", ({ args }) => {
    if (args[0] === "get" && args[1] === id) return new Promise<ScriptedRun>((resolve) => (release = resolve));
    if (args[0] === "get") return written(stored("second body", { id: args[1], title: "Second" }));
    return { code: 2 };
  });
  const { rerender } = panel();
  await waitFor(() => expect(fake.calls.some((c) => c.args[1] === id)).toBe(true));
  const other = "f2000000-0000-4000-8000-000000000002";
  rerender(<LibraryDetailPanel documentId={other} contextId="team" initialTitle="Second" onClose={() => {}} />);
  expect(await screen.findByText("second body")).toBeInTheDocument();
  await act(async () => release(written(stored("first body"))));
  expect(screen.queryByText("first body")).toBeNull();
  // Without both callbacks the panel offers neither Edit nor Remove; a failed export hides the copy button.
  expect(screen.queryByRole("button", { name: "Edit" })).toBeNull();
  expect(screen.queryByRole("button", { name: "Remove" })).toBeNull();
  expect(screen.queryByRole("button", { name: "Copy document markdown" })).toBeNull();
});

test("under WSL, Save reveals the file at its Windows path while the toast names the program-side path", async () => {
  shell.reply("orlim_wsl_bridge", { kind: "ready", distro: "Ubuntu", linuxHome: "/home/op/.orlim", windowsHome: "\\\\wsl.localhost\\Ubuntu\\home\\op\\.orlim" });
  await refreshBackendHome();
  serve(stored("text"));
  panel();
  fireEvent.click(await screen.findByRole("button", { name: "Save" }));
  const path = "/home/op/.orlim/exports/library/runbook-f1000000.md";
  await waitFor(() => expect(getToasts().map((t) => t.message)).toContain(`Saved to ${path}`));
  await waitFor(() => expect(shell.callsOf("plugin:opener|reveal_item_in_dir")).toEqual([{ paths: ["\\\\wsl.localhost\\Ubuntu\\home\\op\\.orlim\\exports\\library\\runbook-f1000000.md"] }]));
  expect(fake.calls.filter((c) => c.args[0] === "export").map((c) => c.contextId)).toEqual(["team", "team"]);
});

test("a failed read shows its message under the initial title; a failed remove is a toast and nothing else", async () => {
  fake.answer("library", { code: 67, stderr: "document not found" });
  const { unmount } = panel();
  expect(await screen.findByText("library get failed, document not found")).toBeInTheDocument();
  expect(screen.getByText("Runbook (loading)")).toBeInTheDocument();
  unmount();
  const onRemoved = vi.fn();
  serve(stored("text"), (args) => (args[0] === "remove" ? { code: 2, stderr: "store locked" } : null));
  panel({ onRemoved });
  const remove = await screen.findByRole("button", { name: "Remove" });
  fireEvent.click(remove);
  await afterConfirmPause();
  fireEvent.click(remove);
  await waitFor(() => expect(getToasts().map((t) => `${t.kind}: ${t.message}`)).toContain("error: store locked"));
  expect(onRemoved).not.toHaveBeenCalled();
});

test("a failed Markdown export hides only the copy button and is logged in the board's own words", async () => {
  const log = vi.spyOn(console, "error").mockImplementation(() => {});
  serve(stored("text"), (args) => (args[0] === "export" ? { code: 2, stderr: "export broke" } : null));
  panel();
  expect(await screen.findByRole("button", { name: "Remove" })).toBeInTheDocument();
  await waitFor(() => expect(log).toHaveBeenCalledWith("[board] library export failed", expect.anything()));
  expect(screen.queryByRole("button", { name: "Copy document markdown" })).toBeNull();
  log.mockRestore();
});

test("a body over the shown-text limit is not rendered; the panel says so and still reveals its source", async () => {
  serve(stored("x".repeat(4 * 1024 * 1024 + 1), { sourcePath: "/srv/docs/huge.md" }));
  panel();
  expect(await screen.findByTestId("file-not-shown")).toHaveTextContent("This document is 4.1 MiB; documents over 4 MiB are not shown.");
  expect(screen.queryByTestId("library-document-body")).toBeNull();
  fireEvent.click(screen.getByRole("button", { name: "Reveal in Finder" }));
  await waitFor(() => expect(shell.callsOf("plugin:opener|reveal_item_in_dir")).toHaveLength(1));
});

test("a failed re-read of the open document keeps it and says the read failed", async () => {
  let failing = false;
  serve(stored("Steady body"), (args) => (failing && args[0] === "get" ? { code: 1, stderr: "database is locked" } : null));
  const shown = (mode: "visible" | "hidden") => (
    <Activity mode={mode}>
      <LibraryDetailPanel documentId={id} contextId="team" initialTitle="Runbook" onClose={() => {}} />
    </Activity>
  );
  const { rerender } = render(shown("visible"));
  await screen.findByText("Steady body");
  failing = true;
  rerender(shown("hidden"));
  rerender(shown("visible"));
  expect(await screen.findByText(/library get failed, showing the last good read/)).toBeInTheDocument();
  expect(screen.getByText("Steady body")).toBeInTheDocument();
});
