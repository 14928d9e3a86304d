import { act, render, screen } from "@testing-library/react";
import { Activity } from "react";
import { ArtifactFile } from "./ArtifactTabs";

vi.mock("../services/host/files", async (original) => ({
  ...(await original<typeof import("../services/host/files")>()),
  pathExists: async () => true,
  readTextFile: async (path: string) => `text of ${path}`,
}));
vi.mock("../backend/home", async (original) => ({
  ...(await original<typeof import("../backend/home")>()),
  backendHome: async () => ({ ok: false, error: new Error("no home") }),
}));

test("a file read for an older path never lands under a newer one", async () => {
  const late: Record<string, () => void> = {};
  const toHostPath = (path: string) => new Promise<string>((resolve) => (late[path] = () => resolve(`/host${path}`)));
  const view = render(<ArtifactFile path="/a.txt" toHostPath={toHostPath} />);
  view.rerender(<ArtifactFile path="/b.txt" toHostPath={toHostPath} />);
  await act(async () => late["/b.txt"]!());
  expect(await screen.findByText("text of /host/b.txt")).toBeInTheDocument();
  await act(async () => late["/a.txt"]!());
  expect(screen.queryByText("text of /host/a.txt")).toBeNull();
  expect(screen.getByText("text of /host/b.txt")).toBeInTheDocument();
});

test("shown again, the file stays on screen while it is read again", async () => {
  const reads: (() => void)[] = [];
  const toHostPath = (path: string) => new Promise<string>((resolve) => reads.push(() => resolve(`/host${path}`)));
  const Shown = ({ mode }: { mode: "visible" | "hidden" }) => (
    <Activity mode={mode}>
      <ArtifactFile path="/a.txt" toHostPath={toHostPath} />
    </Activity>
  );
  const view = render(<Shown mode="visible" />);
  await act(async () => reads[0]!());
  expect(await screen.findByText("text of /host/a.txt")).toBeInTheDocument();
  view.rerender(<Shown mode="hidden" />);
  view.rerender(<Shown mode="visible" />);
  await act(async () => {});
  expect(reads).toHaveLength(2);
  expect(screen.queryByText("Loading…")).toBeNull();
  expect(screen.getByText("text of /host/a.txt")).toBeVisible();
});
