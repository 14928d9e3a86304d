// The malformed-report table's own worlds: a view world with the report the
// row spoils answered, and what brings that report onto the screen.
import { fireEvent, screen } from "@testing-library/react";
import { printed, written } from "../../services/testing/fake-runner";
import { makeIdea } from "../ideas/test-ideas";
import type { ReadsWorld, ViewReadsRow } from "./view-reads";
import * as worlds from "./view-worlds";

const settled = async (world: ReadsWorld, act: () => void) => {
  act();
  await world.settle();
};
const click = (name: string | RegExp) => (world: ReadsWorld) => settled(world, () => fireEvent.click(screen.getByRole("button", { name })));

/** After `ready`: a click on the first text that shows this, where the spoiled report still has it. */
export const opening =
  (text: string | RegExp, ready?: (world: ReadsWorld) => Promise<void>) =>
  async (world: ReadsWorld) => {
    await ready?.(world);
    await world.settle();
    const row = screen.queryAllByText(text)[0];
    if (row !== undefined) fireEvent.click(row);
    await world.settle();
  };

// ---- Ideas: the grouping modes ----

const groupedIdea = { ...makeIdea({ id: "1dea0000-0000-4000-8000-00000000b001", prompt: "Cache the context list" }), owner: "apps/board" };
export const subsystemsReport = {
  generatedAt: "2026-12-16T00:00:00Z",
  total: 1,
  churn: { rootsResolved: 1, rootsFailed: 0, firstError: null },
  subsystems: [{ owner: "apps/board", total: 1, byDrift: { unattributed: 0, unchecked: 0, deleted: 0, moved: 0, standing: 1 }, ideaIds: [groupedIdea.id] }],
  ideas: [{ ...groupedIdea, driftState: "standing" }],
};
export const categoriesReport = {
  generatedAt: "2026-12-16T00:00:00Z",
  total: 1,
  classified: 1,
  staleness: { stale: false, unclassified: 0, unruled: 0, share: 0, threshold: 0.2 },
  categories: [{ pseudo: false, slug: "speed", name: "Speed", description: "Faster reads", size: 1, ideaIds: [groupedIdea.id], owners: [{ owner: "apps/board", count: 1 }] }],
  ideas: [groupedIdea],
};

export const ideasGrouped: ViewReadsRow = {
  ...worlds.ideas,
  view: "Ideas, grouped",
  script: (world) => {
    worlds.ideas.script(world);
    world.fake.around("ideas", (call, next) =>
      call.args[0] === "subsystems" ? written(subsystemsReport) : call.args[0] === "categories" ? written(categoriesReport) : next(call),
    );
  },
};
/** The grouping mode chosen and its first group opened. */
export const grouped = (mode: "Subsystem" | "Category", group: string) => opening(group, click(mode));

// ---- Memory: the review queue, its conflicts, a fetched record, recall ----

const memoryRecord = (id: string, content: string, status = "approved") => ({
  id,
  content,
  sourceType: "note",
  status,
  scope: "global",
  projectId: null,
  tags: ["ci"],
  importance: 0.5,
  decayExempt: false,
  outcomeCount: 2,
  stale: null,
  deletedAt: null,
  createdAt: "2026-12-16T00:00:00Z",
  origin: { contextId: "c1", name: "Personal" },
});
const conflict = { id: "k1", relation: "contradicts", reason: "the two disagree on the hook", memory: { content: "Hooks run after CI" }, prior: { content: "Hooks run before CI" } };

export const memoryReviewing: ViewReadsRow = {
  ...worlds.memory,
  view: "Memory, reviewing",
  ready: undefined,
  script: (world) => {
    worlds.memory.script(world);
    world.fake.around("memory", (call, next) => {
      const [verb] = call.args;
      if (verb === "queue") return printed([memoryRecord("q1", "Pending rule about hooks", "pending")]);
      if (verb === "conflicts") return printed([conflict]);
      if (verb === "recall") return written([{ ...memoryRecord("r1", "Recalled rule about tags"), score: 0.8 }]);
      if (verb === "get") return written(memoryRecord(call.args[1] ?? "", "Small pull requests"));
      return next(call);
    });
  },
};

export const searchingMemories = async (world: ReadsWorld) => {
  fireEvent.change(screen.getByLabelText("Search memories"), { target: { value: "tags" } });
  await world.advance(1_000);
};

// ---- Library: a search ----

export const librarySearching = async (world: ReadsWorld) => {
  await world.settle();
  await worlds.library.change!.apply(world);
};
