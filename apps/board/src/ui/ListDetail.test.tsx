import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import type { ReadState } from "../utils/reads";
import { Cell, HeaderCell } from "./DataTable";
import { DetailHeader } from "./DetailHeader";
import { ListDetail } from "./ListDetail";
import { testLayout } from "./testing/layout";
import { VirtualTable } from "./VirtualTable";

const split = { ratio: 0.5, onRatioChange: () => {}, minRatio: 0.25 };
const names = Array.from({ length: 500 }, (_, i) => `row-${i}`);

function Frame({
  read,
  onRetry = () => {},
  fields = false,
  placeholder,
  slow = null,
}: {
  read: ReadState<string[]>;
  onRetry?: () => void;
  fields?: boolean;
  placeholder?: boolean;
  slow?: string | null;
}) {
  const [open, setOpen] = useState<string | null>(null);
  return (
    <ListDetail
      testId="frame"
      title="Things"
      actions={<button type="button">Refresh</button>}
      read={read}
      slow={slow}
      placeholder={placeholder}
      placeholderText="Reading things for status open…"
      failureText={(message) => `things list failed, ${message}`}
      onRetry={onRetry}
      unreadable={(rows) => (rows.length === 3 ? "1 thing could not be read" : null)}
      split={split}
      detail={
        open === null ? null : (
          <section aria-label="Thing detail">
            <DetailHeader title={open} closeLabel="Close thing detail" onClose={() => setOpen(null)} />
            <input aria-label="Note" />
            {fields && (
              <>
                <textarea aria-label="Body" />
                <select aria-label="Mode">
                  <option>fast</option>
                  <option>slow</option>
                </select>
                <input type="checkbox" aria-label="Urgent" />
                <div className="cm-editor">
                  <div data-testid="code-line" tabIndex={0} />
                </div>
              </>
            )}
          </section>
        )
      }
      detailKey={open ?? undefined}
      onCloseDetail={() => setOpen(null)}
    >
      {(rows) => (
        <VirtualTable
          label="Things"
          count={rows.length}
          rowKey={(i) => rows[i]!}
          header={<HeaderCell>Name</HeaderCell>}
          renderRow={(i, place) => (
            <tr tabIndex={0} {...place} onClick={() => setOpen(rows[i]!)}>
              <Cell>{rows[i]}</Cell>
            </tr>
          )}
        />
      )}
    </ListDetail>
  );
}

const ready = (value: string[], refreshError: string | null = null): ReadState<string[]> => ({ kind: "ready", value, refreshError });

const slow = "orlim-things list has not answered for 10 s";
test.each<[string, ReadState<string[]>, string | null, string | null, string | null]>([
  ["loading", { kind: "loading" }, null, null, null],
  ["a first failure", { kind: "failed", message: "exit 2" }, "things list failed, exit 2", null, null],
  ["a failed refresh", ready(names, "exit 3"), "things list failed, exit 3; showing the last good read", "row-0", null],
  ["entries left out", ready(["a", "b", "c"]), "1 thing could not be read", "a", null],
  ["a first read not answered yet", { kind: "loading" }, slow, null, slow],
  ["a refresh not answered yet", ready(names), slow, "row-0", slow],
  ["a failed refresh, the next not answered yet", ready(names, "exit 3"), "things list failed, exit 3; showing the last good read", "row-0", slow],
])("%s draws its note in the list's place", (_, read, note, firstRow, slowText) => {
  render(<Frame read={read} slow={slowText} />);
  if (note !== null) expect(screen.getByText(note)).toBeInTheDocument();
  if (slowText !== null) expect(screen.getByTestId("slow-read-note")).toHaveTextContent(slowText);
  else expect(screen.queryByTestId("slow-read-note")).toBeNull();
  if (firstRow === null) expect(screen.queryByRole("table")).toBeNull();
  else expect(screen.getByText(firstRow)).toBeInTheDocument();
  expect(screen.getByRole("button", { name: "Refresh" })).toBeInTheDocument();
});

test("Retry beside a first failure reads again", async () => {
  const onRetry = vi.fn();
  render(<Frame read={{ kind: "failed", message: "exit 2" }} onRetry={onRetry} />);
  await userEvent.click(screen.getByRole("button", { name: "Retry" }));
  expect(onRetry).toHaveBeenCalledTimes(1);
});

test("an open detail and what is typed in it stay through refreshes, failed or good", async () => {
  const view = render(<Frame read={ready(names)} />);
  await userEvent.click(screen.getByText("row-4"));
  const note = screen.getByRole("textbox", { name: "Note" });
  await userEvent.type(note, "half a thought");
  for (const read of [ready(names, "exit 3"), ready([...names]), { kind: "failed", message: "gone" } as const]) {
    view.rerender(<Frame read={read} />);
    expect(screen.getByRole("textbox", { name: "Note" })).toBe(note);
    expect(note).toHaveValue("half a thought");
  }
});

test("opening a row moves the focus into its panel; Escape closes it and gives the focus back to the row", async () => {
  testLayout.row = 33;
  render(<Frame read={ready(names)} />);
  const row = screen.getByText("row-7").closest("tr")!;
  row.focus();
  await userEvent.click(row);
  const panel = screen.getByTestId("detail-panel");
  expect(panel).toContainElement(screen.getByRole("heading", { name: "row-7" }));
  expect(panel.contains(document.activeElement)).toBe(true);
  await userEvent.keyboard("{Escape}");
  expect(screen.queryByTestId("detail-panel")).toBeNull();
  expect(document.activeElement).toBe(row);
});

test("the close control gives the focus back too", async () => {
  testLayout.row = 33;
  render(<Frame read={ready(names)} />);
  const row = screen.getByText("row-2").closest("tr")!;
  await userEvent.click(row);
  await userEvent.click(screen.getByRole("button", { name: "Close thing detail" }));
  expect(document.activeElement).toBe(row);
});

const fields: [string, () => HTMLElement, (field: HTMLElement) => Promise<void>][] = [
  ["a text box", () => screen.getByRole("textbox", { name: "Note" }), (f) => userEvent.type(f, "x")],
  ["a text area", () => screen.getByRole("textbox", { name: "Body" }), (f) => userEvent.type(f, "x")],
  ["a select", () => screen.getByRole("combobox", { name: "Mode" }), (f) => userEvent.selectOptions(f, "slow")],
  ["a check box", () => screen.getByRole("checkbox", { name: "Urgent" }), (f) => userEvent.click(f)],
  ["a code editor", () => screen.getByTestId("code-line"), async (f) => void fireEvent.input(f)],
];

// A changed field keeps Escape and the focus (a field showing a text as its own; a check box as an edit the panel holds).
test.each(fields)("Escape inside %s the operator changed keeps the panel and the focus", async (_, field, change) => {
  render(<Frame read={ready(names)} fields />);
  await userEvent.click(screen.getByText("row-2"));
  const target = field();
  await change(target);
  target.focus();
  fireEvent.keyDown(target, { key: "Escape" });
  expect(screen.getByTestId("detail-panel")).toBeInTheDocument();
  expect(document.activeElement).toBe(target);
});

// An untouched field does not hold Escape: the panel closes and the focus goes back to the row.
test.each(fields)("Escape inside %s left untouched closes the panel", async (_, field) => {
  testLayout.row = 33;
  render(<Frame read={ready(names)} fields />);
  const row = screen.getByText("row-2").closest("tr")!;
  row.focus();
  await userEvent.click(row);
  const target = field();
  target.focus();
  fireEvent.keyDown(target, { key: "Escape" });
  expect(screen.queryByTestId("detail-panel")).toBeNull();
  expect(document.activeElement).toBe(row);
});

test("a panel typed into is not closed by Escape from anywhere; another row's panel is", async () => {
  testLayout.row = 33;
  render(<Frame read={ready(names)} />);
  await userEvent.click(screen.getByText("row-2"));
  await userEvent.type(screen.getByRole("textbox", { name: "Note" }), "half a thought");
  const close = screen.getByRole("button", { name: "Close thing detail" });
  close.focus();
  await userEvent.keyboard("{Escape}");
  expect(screen.getByRole("textbox", { name: "Note" })).toHaveValue("half a thought");
  // A panel opened for another row starts clean and closes again.
  const row = screen.getByText("row-3").closest("tr")!;
  await userEvent.click(row);
  screen.getByRole("button", { name: "Close thing detail" }).focus();
  await userEvent.keyboard("{Escape}");
  expect(screen.queryByTestId("detail-panel")).toBeNull();
  expect(document.activeElement).toBe(row);
});

test.each([
  [true, true],
  [false, false],
])("a detail that says it is dirty (%s) decides, whatever was typed", async (dirty, staysOpen) => {
  const onClose = vi.fn();
  render(
    <ListDetail testId="frame" title="Things" read={ready(["a"])} failureText={(m) => m} onRetry={() => {}} split={split} detail={<><input aria-label="Name" /><button type="button">Save</button></>} detailDirty={dirty} onCloseDetail={onClose}>
      {() => null}
    </ListDetail>,
  );
  await userEvent.type(screen.getByRole("textbox", { name: "Name" }), "saved already");
  screen.getByRole("button", { name: "Save" }).focus();
  await userEvent.keyboard("{Escape}");
  expect(onClose).toHaveBeenCalledTimes(staysOpen ? 0 : 1);
});

test("the list keeps its scroll place when a panel opens beside it", async () => {
  testLayout.row = 33;
  testLayout.viewport = 330;
  render(<Frame read={ready(names)} />);
  const box = screen.getByRole("table").closest<HTMLElement>("[data-virtual-scroll]")!;
  await act(async () => {
    box.scrollTo({ top: 33 * 300 });
  });
  await userEvent.click(screen.getByText("row-303"));
  expect(screen.getByRole("table").closest("[data-virtual-scroll]")).toBe(box);
  expect(within(screen.getByRole("table")).getByText("row-303")).toBeInTheDocument();
  expect(screen.queryByText("row-0")).toBeNull();
});

test("Escape on an armed confirm button disarms it and leaves the panel open", async () => {
  const { ConfirmButton } = await import("./ConfirmButton");
  const onClose = vi.fn();
  render(
    <ListDetail testId="frame" title="Things" read={ready(["a"])} failureText={(m) => m} onRetry={() => {}} split={split} detail={<ConfirmButton label="Remove" confirmLabel="Remove it?" onConfirm={() => {}} />} onCloseDetail={onClose}>
      {() => null}
    </ListDetail>,
  );
  await userEvent.click(screen.getByRole("button", { name: "Remove" }));
  expect(screen.getByRole("button", { name: "Remove it?" })).toHaveFocus();
  await userEvent.keyboard("{Escape}");
  expect(screen.getByRole("button", { name: "Remove" })).toBeInTheDocument();
  expect(onClose).not.toHaveBeenCalled();
  await userEvent.keyboard("{Escape}");
  expect(onClose).toHaveBeenCalledTimes(1);
});

test("a previous query's rows are drawn dimmed, cannot be picked, under a busy line naming the new filter, and the same list takes the new answer", () => {
  const view = render(<Frame read={ready(["old-1", "old-2"])} placeholder />);
  const rows = screen.getByTestId("list-rows");
  expect(rows).toHaveAttribute("data-placeholder", "true");
  expect(rows).toHaveAttribute("aria-busy", "true");
  expect(rows).toHaveAttribute("inert");
  expect(rows.className).toContain("opacity-50");
  expect(screen.getByRole("status")).toHaveTextContent("Reading things for status open…");
  const table = within(rows).getByRole("table");
  view.rerender(<Frame read={ready(["new-1"])} placeholder={false} />);
  expect(screen.getByTestId("list-rows")).toHaveAttribute("data-placeholder", "false");
  expect(screen.getByTestId("list-rows")).not.toHaveAttribute("inert");
  expect(screen.queryByTestId("placeholder-busy")).toBeNull();
  expect(within(screen.getByTestId("list-rows")).getByRole("table")).toBe(table);
});
