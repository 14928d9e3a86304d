import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { refreshBackendHome } from "../backend/home";
import { installFakeShell, type FakeShell } from "../bridge/testing/fake-shell";
import { ArtifactFile, ArtifactTabs } from "./ArtifactTabs";
import { DirectivesBlock } from "./DirectivesBlock";
import { MarkdownBody } from "./MarkdownBody";
import { MarkdownLink } from "./MarkdownLink";

// Several clicks and keystrokes each: room for a loaded machine.
vi.setConfig({ testTimeout: 20_000 });

let shell: FakeShell;
beforeEach(async () => {
  shell = installFakeShell();
  shell.reply("orlim_open_url", null);
  await refreshBackendHome();
});
afterEach(() => shell.uninstall());

test("a link opens through the native command; one without href does nothing", async () => {
  render(
    <>
      <MarkdownLink href="https://example.test/a">with</MarkdownLink>
      <MarkdownLink>without</MarkdownLink>
    </>,
  );
  await userEvent.click(screen.getByText("with"));
  await userEvent.click(screen.getByText("without"));
  expect(shell.callsOf("orlim_open_url")).toEqual([{ url: "https://example.test/a" }]);
});

test("Markdown renders links through the map and never interprets raw HTML", async () => {
  render(<MarkdownBody body={'See [docs](https://example.test/d) <img src=x onerror="alert(1)"> <b>bold</b>'} />);
  await userEvent.click(await screen.findByRole("link", { name: "docs" }, { timeout: 10_000 }));
  expect(shell.callsOf("orlim_open_url")).toEqual([{ url: "https://example.test/d" }]);
  expect(document.querySelector("img")).toBeNull();
  expect(document.querySelector("b")).toBeNull();
});

test.each([
  ["empty layers render nothing", { layers: [{ layer: "global", files: [] }] }, undefined, null],
  ["an error alone shows the block with 0", { layers: [{ layer: "project", files: [], error: "denied" }] }, undefined, "0 files apply"],
  ["received directives", { layers: [{ layer: "job", files: [{ path: "a.md", delivery: "inline" }] }] }, "Received directives", "1 files received"],
])("directives: %s", (_, directives, title, count) => {
  const { container } = render(<DirectivesBlock directives={directives} title={title} variant="rail" />);
  if (count === null) expect(container).toBeEmptyDOMElement();
  else expect(screen.getByText(count)).toBeInTheDocument();
});

test.each([
  ["/home/op/.orlim/daemon-token"],
  ["/home/op/.orlim/runs/../daemon-token"],
  ["/tmp/orlim-setup-answers-1-2.json"],
])("the home's credential %s is never read", async (path) => {
  shell.file(path, "secret-token-value");
  render(<ArtifactFile path={path} />);
  expect(await screen.findByText("this file is not shown")).toBeInTheDocument();
  expect(shell.callsOf("plugin:fs|read_text_file")).toEqual([]);
  expect(document.body.textContent).not.toContain("secret-token-value");
});

test.each([
  ["refusing to read a credential file: /home/op/.orlim/sequence/p/r/ORLIM-TASK.md", "this file is not shown"],
  ["failed to open file: permission denied", "Read failed, failed to open file: permission denied"],
  // Over the native size limit, or not text: said plainly in the text's place.
  ["/runs/r1/ORLIM-TASK.md is 256 MiB; files over 4 MiB are not shown", "/runs/r1/ORLIM-TASK.md is 256 MiB; files over 4 MiB are not shown"],
  ["/runs/r1/ORLIM-TASK.md holds NUL bytes: it is not text and is not shown", "/runs/r1/ORLIM-TASK.md holds NUL bytes: it is not text and is not shown"],
])("a native read refused with %j", async (refusal, shown) => {
  // An innocent name that the native side resolves to a credential through a link.
  shell.file("/runs/r1/ORLIM-TASK.md", "secret-token-value").refuse("plugin:fs|read_text_file", refusal);
  render(<ArtifactFile path="/runs/r1/ORLIM-TASK.md" mediaType="text/markdown" />);
  expect(await screen.findByText(shown)).toBeInTheDocument();
  expect(document.body.textContent).not.toContain("secret-token-value");
  expect(document.body.textContent?.includes("refusing to read")).toBe(false);
});

test("artefact files: missing, JSON pretty-printed or refused, and an unreadable artefact in its own tab", async () => {
  shell.file("/runs/r1/plan.json", '{"a":1}').file("/runs/r1/bad.json", '{"a":1,}');
  const { unmount } = render(<ArtifactFile path="/runs/r1/gone.txt" toHostPath={async (p) => `/mnt${p}`} />);
  expect(await screen.findByText(/File not found on disk:/)).toHaveTextContent("(checked /mnt/runs/r1/gone.txt)");
  unmount();
  render(<ArtifactTabs artifacts={[{ kind: "file", path: "/runs/r1/plan.json" }, { kind: "note" }, { kind: "file", path: "/runs/r1/bad.json", label: "Bad" }]} />);
  await waitFor(() => expect(screen.getByText(/"a": 1/)).toBeInTheDocument());
  expect(screen.getAllByRole("tab").map((t) => t.textContent)).toEqual(["plan.json", "Unreadable artifact 2", "Bad"]);
  await userEvent.click(screen.getByRole("tab", { name: "Unreadable artifact 2" }));
  expect(screen.getByText(/Board has no renderer for the artifact kind "note"/)).toBeInTheDocument();
  await userEvent.click(screen.getByRole("tab", { name: "Bad" }));
  expect(await screen.findByText("There is a comma just before a closing brace or bracket, JSON allows no trailing comma.")).toBeInTheDocument();
});
