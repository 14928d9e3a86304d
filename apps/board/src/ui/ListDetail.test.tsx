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

function Frame({ read, onRetry = () => {}, placeholder }: { read: ReadState<string[]>; onRetry?: () => void; placeholder?: boolean }) {
  const [open, setOpen] = useState<string | null>(null);
  return (
    <ListDetail
      testId="frame"
      title="Things"
      actions={<button type="button">Refresh</button>}
      read={read}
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

test.each<[string, ReadState<string[]>, string | null, string | null]>([
  ["loading", { kind: "loading" }, null, null],
  ["a first failure", { kind: "failed", message: "exit 2" }, "things list failed, exit 2", null],
  ["a failed refresh", ready(names, "exit 3"), "things list failed, exit 3; showing the last good read", "row-0"],
  ["entries left out", ready(["a", "b", "c"]), "1 thing could not be read", "a"],
])("%s draws its note in the list's place", (_, read, note, firstRow) => {
  render(<Frame read={read} />);
  if (note !== null) expect(screen.getByText(note)).toBeInTheDocument();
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

test("the close control gives the focus back too, and Escape inside a text field still closes the panel", async () => {
  testLayout.row = 33;
  render(<Frame read={ready(names)} />);
  const row = screen.getByText("row-2").closest("tr")!;
  await userEvent.click(row);
  await userEvent.click(screen.getByRole("button", { name: "Close thing detail" }));
  expect(document.activeElement).toBe(row);
  await userEvent.click(row);
  await userEvent.click(screen.getByRole("textbox", { name: "Note" }));
  await act(async () => {
    fireEvent.keyDown(screen.getByRole("textbox", { name: "Note" }), { key: "Escape" });
  });
  expect(screen.queryByTestId("detail-panel")).toBeNull();
  expect(document.activeElement).toBe(row);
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

test("Escape inside an editable region (a code editor) is the editor's own", async () => {
  const onClose = vi.fn();
  render(
    <ListDetail testId="frame" title="Things" read={ready(["a"])} failureText={(m) => m} onRetry={() => {}} split={split} detail={<div contentEditable aria-label="Source" role="textbox" />} onCloseDetail={onClose}>
      {() => null}
    </ListDetail>,
  );
  const editor = screen.getByRole("textbox", { name: "Source" });
  // jsdom does not compute the editable flag from the attribute.
  Object.defineProperty(editor, "isContentEditable", { value: true });
  fireEvent.keyDown(editor, { key: "Escape" });
  expect(onClose).not.toHaveBeenCalled();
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
