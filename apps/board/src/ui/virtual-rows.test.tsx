import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { memo } from "react";
import { Cell, HeaderCell } from "./DataTable";
import { testLayout } from "./testing/layout";
import { pageRows, rowKeyTarget } from "./virtual-rows";
import { VirtualList } from "./VirtualList";
import { VirtualTable, type TableRowPlace } from "./VirtualTable";

test.each([
  // key, focused row, count, page → target
  ["ArrowDown", null, 10, 5, 0],
  ["ArrowDown", 9, 10, 5, 9],
  ["ArrowUp", 0, 10, 5, 0],
  ["PageDown", 2, 10, 5, 7],
  ["PageDown", 8, 10, 5, 9],
  ["PageUp", 3, 10, 5, 0],
  ["End", null, 10, 5, 9],
  ["Home", 6, 10, 5, 0],
  ["ArrowDown", null, 0, 5, null],
  ["Enter", 3, 10, 5, null],
] as const)("%s from row %s of %s (page %s) moves to %s", (key, current, count, page, target) => {
  expect(rowKeyTarget(key, current, count, page)).toBe(target);
});

const ids = Array.from({ length: 10_000 }, (_, i) => `job-${i}`);

function Jobs({ count = ids.length }: { count?: number }) {
  return (
    <div style={{ height: 400 }} className="flex flex-col">
      <VirtualTable
        label="Jobs"
        count={count}
        rowKey={(i) => ids[i]!}
        header={<HeaderCell>Job</HeaderCell>}
        renderRow={(i, place) => (
          <tr tabIndex={0} {...place}>
            <Cell>{ids[i]}</Cell>
          </tr>
        )}
      />
    </div>
  );
}

function Lines({ label = "Lines", estimate = 33 }: { label?: string; estimate?: number }) {
  return (
    <VirtualList
      label={label}
      count={ids.length}
      rowKey={(i) => ids[i]!}
      estimate={estimate}
      renderItem={(i) => (
        <button type="button" data-roving-row>
          {ids[i]}
        </button>
      )}
    />
  );
}

test("a table of 10,000 rows draws a screenful and names the whole count", () => {
  testLayout.viewport = 330;
  testLayout.row = 33;
  render(<Jobs />);
  const table = screen.getByRole("table", { name: "Jobs" });
  expect(table).toHaveAttribute("aria-rowcount", "10001");
  const body = within(table).getAllByRole("row").filter((row) => row.hasAttribute("data-row-index"));
  // Ten rows fill 330 px; the rest of what is drawn is the overscan past the bottom edge.
  expect(body.length).toBeGreaterThanOrEqual(10);
  expect(body.length).toBeLessThan(30);
  expect(body.map((row) => row.getAttribute("aria-rowindex")).slice(0, 3)).toEqual(["2", "3", "4"]);
  expect(within(table).getAllByRole("row")[0]).toHaveAttribute("aria-rowindex", "1");
});

test("a table drawn again with its rows unchanged draws no row again; a changed row draws only itself", () => {
  testLayout.viewport = 330;
  testLayout.row = 33;
  const drawn: string[] = [];
  const Row = memo(function Row({ id, text, place }: { id: string; text: string; place: TableRowPlace }) {
    drawn.push(id);
    return (
      <tr tabIndex={0} {...place}>
        <Cell>{text}</Cell>
      </tr>
    );
  });
  const Table = ({ texts, tick }: { texts: readonly string[]; tick: number }) => (
    <div style={{ height: 400 }} data-tick={tick} className="flex flex-col">
      <VirtualTable label="Jobs" count={texts.length} rowKey={(i) => ids[i]!} header={<HeaderCell>Job</HeaderCell>} renderRow={(i, place) => <Row id={ids[i]!} text={texts[i]!} place={place} />} />
    </div>
  );
  const texts = ids.slice(0, 100);
  const view = render(<Table texts={texts} tick={0} />);
  drawn.length = 0;
  view.rerender(<Table texts={texts} tick={1} />);
  expect(drawn).toEqual([]);
  view.rerender(<Table texts={texts.map((t, i) => (i === 3 ? "changed" : t))} tick={2} />);
  expect(drawn).toEqual(["job-3"]);
});

test("End, then Arrow Up, then Home walk the whole table though only a screenful is drawn", async () => {
  testLayout.viewport = 330;
  testLayout.row = 33;
  render(<Jobs />);
  const first = screen.getByText("job-0").closest("tr")!;
  first.focus();
  await act(async () => {
    fireEvent.keyDown(first, { key: "End" });
  });
  expect(document.activeElement).toHaveTextContent("job-9999");
  expect(document.activeElement).toHaveAttribute("aria-rowindex", "10001");
  expect(screen.queryByText("job-0")).toBeNull();
  await act(async () => {
    fireEvent.keyDown(document.activeElement!, { key: "ArrowUp" });
  });
  expect(document.activeElement).toHaveTextContent("job-9998");
  await act(async () => {
    fireEvent.keyDown(document.activeElement!, { key: "Home" });
  });
  expect(document.activeElement).toHaveTextContent("job-0");
});

test("scrolling the box draws the rows under it, in list order", async () => {
  testLayout.viewport = 330;
  testLayout.row = 33;
  render(<Jobs />);
  const box = screen.getByRole("table").closest<HTMLElement>("[data-virtual-scroll]")!;
  await act(async () => {
    box.scrollTo({ top: 33 * 5000 });
  });
  const drawn = screen.getAllByRole("row").flatMap((row) => (row.hasAttribute("data-row-index") ? [row.textContent] : []));
  expect(drawn).toContain("job-5000");
  expect(drawn).toContain("job-5009");
  const numbers = drawn.map((text) => Number(text!.slice(4)));
  expect(numbers).toEqual([...numbers].sort((a, b) => a - b));
  expect(drawn.length).toBeLessThan(40);
});

test("a list of rows of different heights draws a screenful, each item placed in the whole", async () => {
  testLayout.viewport = 400;
  testLayout.row = 80;
  render(<Lines label="Ideas" estimate={60} />);
  const list = screen.getByRole("list", { name: "Ideas" });
  const items = within(list).getAllByRole("listitem");
  expect(items.length).toBeLessThan(30);
  expect(items[0]).toHaveAttribute("aria-setsize", "10000");
  expect(items[0]).toHaveAttribute("aria-posinset", "1");
  const first = within(items[0]!).getByRole("button");
  first.focus();
  await act(async () => {
    fireEvent.keyDown(first, { key: "End" });
  });
  expect(document.activeElement).toHaveTextContent("job-9999");
  expect(document.activeElement?.closest("li")).toHaveAttribute("aria-posinset", "10000");
});

// Rows alternate 20 and 100 px high, far from the 33 px estimate.
const tall = (i: number) => (i % 2 === 0 ? 20 : 100);
const offsetOf = (i: number) => Array.from({ length: i }, (_, j) => tall(j)).reduce((a, b) => a + b, 0);


test("rows of different heights are measured and placed at their measured offsets", async () => {
  testLayout.viewport = 300;
  testLayout.rowAt = tall;
  render(<Lines />);
  const box = screen.getByRole("list", { name: "Lines" }).closest<HTMLElement>("[data-virtual-scroll]")!;
  // Scroll down a step at a time, so every row above the box has been drawn once.
  for (let top = 100; top <= 3000; top += 100) {
    await act(async () => {
      box.scrollTo({ top });
    });
  }
  const items = within(screen.getByRole("list", { name: "Lines" })).getAllByRole("listitem");
  const first = Number(items[0]!.getAttribute("data-row-index"));
  const list = screen.getByRole("list", { name: "Lines" });
  expect(list.style.paddingTop).toBe(`${offsetOf(first)}px`);
  // The row under the box's top edge (3000 px: row 49 by measure, row 90 by estimate) is drawn.
  const under = Array.from({ length: 100 }, (_, i) => i).find((i) => offsetOf(i + 1) > 3000)!;
  expect(items.map((item) => Number(item.getAttribute("data-row-index")))).toContain(under);
  expect(first).toBeLessThan(under);
});

test("Page Down moves by the rows that fit in the box, by their measured heights", async () => {
  testLayout.viewport = 300;
  testLayout.rowAt = tall;
  render(<Lines />);
  const first = screen.getByText("job-0");
  first.focus();
  await act(async () => {
    fireEvent.keyDown(first, { key: "PageDown" });
  });
  // Rows 0 to 4 span 20+100+20+100+20 = 260 px, row 5 ends at 360: four rows past the first fit.
  expect(document.activeElement).toHaveTextContent(/^job-4$/);
});

test.each([
  // places as row heights, current, box, up → rows moved
  [[33, 33, 33, 33, 33, 33, 33, 33, 33, 33, 33, 33], 0, 330, false, 9],
  [[20, 100, 20, 100, 20, 100], 0, 300, false, 4],
  [[20, 100, 20, 100, 20, 100], 5, 300, true, 3],
  [[400, 400, 400], 0, 300, false, 1],
  [[33, 33], null, 330, false, 1],
  [[], null, 330, false, 1],
] as const)("a page of rows %j from %s in %s px (up %s) moves %s", (heights, current, box, up, rows) => {
  let start = 0;
  const places = heights.map((h) => ({ start, end: (start += h) }));
  expect(pageRows(places, current, box, up)).toBe(rows);
});

test("a list that follows its end shows each new last row, and stays where it is once scrolled back", async () => {
  testLayout.viewport = 330;
  testLayout.row = 33;
  const Log = ({ count }: { count: number }) => (
    <VirtualList label="Log" count={count} rowKey={(i) => ids[i]!} estimate={33} followEnd renderItem={(i) => <span>{ids[i]}</span>} />
  );
  const view = render(<Log count={50} />);
  expect(await screen.findByText("job-49")).toBeInTheDocument();
  view.rerender(<Log count={60} />);
  expect(await screen.findByText("job-59")).toBeInTheDocument();
  const box = screen.getByRole("list", { name: "Log" }).closest<HTMLElement>("[data-virtual-scroll]")!;
  await act(async () => {
    box.scrollTo({ top: 0 });
  });
  view.rerender(<Log count={70} />);
  await new Promise((done) => setTimeout(done, 100));
  expect(box.scrollTop).toBe(0);
  expect(screen.getByText("job-0")).toBeInTheDocument();
  expect(screen.queryByText("job-69")).toBeNull();
});
