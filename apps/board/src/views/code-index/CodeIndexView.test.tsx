import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach } from "vitest";
import { installFakeRunner, printed, type FakeCliRunner } from "../../services/testing/fake-runner";
import { getToasts } from "../../ui/toast-store";
import { CodeIndexView } from "./CodeIndexView";
import { indexProjects, indexStatuses } from "./test-index";
import { afterConfirmPause } from "../../ui/testing/confirm";

// Rendering a whole view is slow on a loaded machine; the default leaves no room.
vi.setConfig({ testTimeout: 15_000 });

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

function world(codeIndex: (args: string[]) => ReturnType<typeof printed> | { code: number; stderr: string }) {
  fake.answer("project", printed(indexProjects));
  fake.on("code-index", ({ args }) => (args[0] === "status" ? printed(indexStatuses) : codeIndex(args)));
}

test("an indexed and a never-indexed project; only the indexed one can be forgotten", async () => {
  world(() => printed({}));
  render(<CodeIndexView />);
  expect(await screen.findByText("Board")).toBeInTheDocument();
  expect(screen.getByText("120")).toBeInTheDocument();
  expect(screen.getByText("never")).toBeInTheDocument();
  expect(screen.getAllByRole("button", { name: "Forget" })).toHaveLength(1);
});

test("a failed forget is labelled as a failed forget and stays on its row", async () => {
  world((args) => (args[0] === "forget" ? { code: 1, stderr: "index is locked" } : printed({})));
  render(<CodeIndexView />);
  const forget = await screen.findByRole("button", { name: "Forget" });
  fireEvent.click(forget);
  await afterConfirmPause();
  fireEvent.click(screen.getByRole("button", { name: "Drop index?" }));
  expect(await screen.findByText("forget failed, index is locked")).toBeInTheDocument();
  expect(screen.queryByText(/reindex failed/)).toBeNull();
  expect(fake.argsOf("code-index").at(-1)).toEqual(["forget", "--project", "a"]);
});

test("a full reindex passes --full and reloads after its toast", async () => {
  world((args) => (args[0] === "reindex" ? printed({ indexed: 4, skipped: 2, removed: 1, durationMs: 30 }) : printed({})));
  render(<CodeIndexView />);
  const [, atlasFull] = await screen.findAllByRole("button", { name: "Full" });
  fireEvent.click(atlasFull as HTMLElement);
  await waitFor(() => expect(getToasts().map((t) => t.message)).toContain("Reindexed Atlas, 4 indexed, 2 skipped, 1 removed"));
  expect(fake.argsOf("code-index")).toContainEqual(["reindex", "--project", "b", "--root", "/src/atlas", "--full"]);
  await waitFor(() => expect(fake.argsOf("code-index").filter((a) => a[0] === "status")).toHaveLength(2));
});

test("a failed read shows the error box", async () => {
  fake.answer("project", { code: 2, stderr: "no database" });
  fake.answer("code-index", printed([]));
  render(<CodeIndexView />);
  expect(await screen.findByText("project list failed, project list failed (exit 2): no database")).toBeInTheDocument();
});
