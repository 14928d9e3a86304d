import { fireEvent, render, screen } from "@testing-library/react";
import { Activity } from "react";
import { installFakeRunner, printed, type FakeCliRunner } from "../../services/testing/fake-runner";
import { afterConfirmPause } from "../../ui/testing/confirm";
import { SharePanel } from "./SharePanel";

const project = { id: "p1", name: "Docs", slug: "docs", root: "/src/docs", codeIndexable: true };
const share = (dryRun: boolean, fields: object = {}) => ({
  team: { tenantId: "T2" },
  definition: { slug: "docs", id: null, action: dryRun ? "create" : "created" },
  knowledge: { memories: 2, documents: 1 },
  records: { byApp: { memory: { restamped: 3, skippedActive: 0 }, library: { error: "locked" } } },
  retired: !dryRun,
  dryRun,
  reason: null,
  ...fields,
});

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

const offer = { kind: "make" as const, teams: [{ teamId: "T2", label: "Web" }, { teamId: "T3", label: "Data" }] };

it("previews the move for the chosen team, and the confirmed share reloads", async () => {
  let retired = true;
  fake.on("project", ({ args }) => (args.includes("--dry-run") ? printed(share(true)) : printed(share(false, { retired, reason: retired ? null : "runs active" }), { code: retired ? 0 : 1 })));
  const onShared = vi.fn();
  render(<SharePanel project={project} offer={offer} onShared={onShared} onClose={() => {}} />);
  expect(await screen.findByText("2 memories, 1 documents, 3 records")).toBeTruthy();
  expect(screen.getByText("Creates a team definition in Web.")).toBeTruthy();
  fireEvent.change(screen.getByRole("combobox"), { target: { value: "T3" } });
  expect(await screen.findByText("Creates a team definition in Data.")).toBeTruthy();
  expect(fake.argsOf("project")).toEqual([
    ["share", "p1", "--to", "T2", "--dry-run"],
    ["share", "p1", "--to", "T3", "--dry-run"],
  ]);

  retired = false;
  fireEvent.click(screen.getByText("Make team project"));
  await afterConfirmPause();
  fireEvent.click(screen.getByText("Confirm make team project?"));
  expect(await screen.findByText("Not finished: runs active")).toBeTruthy();
  expect(onShared).not.toHaveBeenCalled();
  retired = true;
  fireEvent.click(screen.getByText("Run again"));
  expect(await screen.findByText("Shared: docs now lives in Data.")).toBeTruthy();
  expect(onShared).toHaveBeenCalledTimes(1);
  expect(fake.last()?.args).toEqual(["share", "p1", "--to", "T3"]);
});

it("shown again, it keeps the outcome of the share and does not count again", async () => {
  fake.on("project", ({ args }) => printed(share(args.includes("--dry-run"))));
  const panel = (mode: "visible" | "hidden") => (
    <Activity mode={mode}>
      <SharePanel project={project} offer={offer} onShared={() => {}} onClose={() => {}} />
    </Activity>
  );
  const { rerender } = render(panel("visible"));
  await screen.findByText("2 memories, 1 documents, 3 records");
  fireEvent.click(screen.getByText("Make team project"));
  await afterConfirmPause();
  fireEvent.click(screen.getByText("Confirm make team project?"));
  await screen.findByText("Shared: docs now lives in Web.");
  const runs = fake.argsOf("project").length;
  rerender(panel("hidden"));
  rerender(panel("visible"));
  await Promise.resolve();
  expect(screen.getByText("Shared: docs now lives in Web.")).toBeTruthy();
  expect(fake.argsOf("project")).toHaveLength(runs);
});
