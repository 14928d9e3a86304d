import { fireEvent, render, screen, within } from "@testing-library/react";
import type { Idea, IdeaCategoriesReport } from "../../services/ideas/records";
import { testLayout } from "../../ui/testing/layout";
import { GroupingPanel } from "./GroupingPanel";
import { groupIdeaIds } from "./model";
import { makeIdea } from "./test-ideas";

const ideas: Idea[] = Array.from({ length: 3000 }, () => makeIdea());
const ideasById = new Map(ideas.map((i) => [i.id, i]));
const report: IdeaCategoriesReport = {
  generatedAt: "t",
  total: ideas.length,
  classified: ideas.length,
  staleness: { stale: false, unclassified: 0, unruled: 0, share: 0, threshold: 0.2 },
  categories: [{ pseudo: false, slug: "speed", name: "Speed", description: "", size: ideas.length, ideaIds: ideas.map((i) => i.id), owners: [] }],
  ideas: ideas.map((i) => ({ ...i, owner: "apps/board", driftState: "standing" })) as IdeaCategoriesReport["ideas"],
};

test("a group of 3,000 ideas draws the rows in its box, and every row stays reachable by key", async () => {
  testLayout.viewport = 400;
  testLayout.row = 46;
  const onSelect = vi.fn();
  render(
    <GroupingPanel
      mode="category"
      subsystems={{ kind: "idle" }}
      categories={{ kind: "ready", report }}
      switcher={null}
      allStatuses={false}
      contextChosen={false}
      group="speed"
      onGroup={() => {}}
      groupIds={groupIdeaIds("category", report, "speed", ideasById, "")}
      ideasById={ideasById}
      selectedIds={new Set()}
      onSelect={onSelect}
      onSelectAll={() => {}}
      reading={false}
      onRead={() => {}}
    />,
  );
  expect(screen.getByRole("button", { name: "Select all 3000" })).toBeInTheDocument();
  const list = screen.getByRole("list", { name: "Speed" });
  const drawn = within(list).getAllByTestId("group-idea");
  expect(drawn.length).toBeGreaterThan(5);
  expect(drawn.length).toBeLessThan(40);
  expect(within(list).getAllByRole("listitem")[0]).toHaveAttribute("aria-setsize", "3000");
  const first = within(drawn[0]!).getByRole("checkbox");
  first.focus();
  fireEvent.keyDown(first, { key: "End" });
  const last = await screen.findByRole("checkbox", { name: `Select: ${ideas.at(-1)!.prompt}` });
  expect(document.activeElement).toBe(last);
  fireEvent.click(last);
  expect(onSelect).toHaveBeenCalledWith(ideas.at(-1)!.id, { range: false, toggle: true });
});
