import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { viewRegistry } from "../views/registry";
import { Sidebar } from "./Sidebar";
import { parseFoldedSections, sidebarBlocks, sidebarSectionsKey } from "./sidebar-sections";

beforeEach(() => {
  window.localStorage.clear();
});

test.each([
  [null, []],
  ["", []],
  ["not json", []],
  ['{"knowledge":true}', []],
  ['["knowledge", 3, "system"]', ["knowledge", "system"]],
])("stored folded sections %s read as %o", (stored, sections) => {
  expect([...parseFoldedSections(stored)]).toEqual(sections);
});

test("sections follow section order and a section without views has no block", () => {
  const views = viewRegistry.filter((v) => v.section !== "knowledge").reverse();
  expect(sidebarBlocks(views).map((b) => [b.section.id, b.views.length])).toEqual([
    ["orchestration", 5],
    ["system", 6],
  ]);
});

function renderSidebar(collapsed: boolean, onSelect = vi.fn()) {
  return render(
    <Sidebar views={viewRegistry} activeId="dispatch" onSelect={onSelect} collapsed={collapsed} onToggleCollapsed={() => {}} />,
  );
}

test("folding a section hides its items and is stored; the collapsed sidebar still shows every icon", async () => {
  const user = userEvent.setup();
  const { unmount } = renderSidebar(false);
  expect(window.localStorage.getItem(sidebarSectionsKey)).toBe("[]"); // written once at mount

  const knowledge = screen.getByRole("button", { name: "Knowledge" });
  expect(knowledge).toHaveAttribute("aria-expanded", "true");
  await user.click(knowledge);
  expect(knowledge).toHaveAttribute("aria-expanded", "false");
  expect(screen.queryByRole("button", { name: "Memory" })).not.toBeInTheDocument();
  expect(JSON.parse(window.localStorage.getItem(sidebarSectionsKey)!)).toEqual(["knowledge"]);

  unmount();
  renderSidebar(true);
  expect(screen.queryByRole("button", { name: "Knowledge" })).not.toBeInTheDocument();
  const memory = screen.getByRole("button", { name: "Memory" });
  expect(memory).toHaveAttribute("title", "Memory");
  expect(screen.getAllByRole("listitem")).toHaveLength(viewRegistry.length);
  expect(screen.getByRole("img", { name: "orlim" })).toBeInTheDocument();
});

test("items mark the active view and select by id", async () => {
  const onSelect = vi.fn();
  renderSidebar(false, onSelect);
  const nav = screen.getByRole("navigation");
  expect(within(nav).getByRole("button", { name: "Dispatch" })).toHaveAttribute("aria-current", "page");
  expect(within(nav).getByRole("button", { name: "Foreman" })).not.toHaveAttribute("aria-current");
  expect(within(nav).getByRole("button", { name: "Foreman" })).not.toHaveAttribute("title");
  await userEvent.click(within(nav).getByRole("button", { name: "Sequence Design" }));
  expect(onSelect).toHaveBeenCalledWith("sequence-design");
  expect(screen.getByRole("button", { name: "Collapse sidebar" })).toHaveAttribute("title", "Collapse");
});
