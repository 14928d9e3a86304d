import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { RegionBoundary, RegionReporterContext } from "./RegionBoundary";

let failing: string | null;
function Fragile({ data }: { data?: number }) {
  if (failing !== null) throw new Error(failing);
  return <p>jobs {data}</p>;
}

beforeEach(() => {
  failing = "cannot read jobs";
  vi.spyOn(console, "error").mockImplementation(() => {});
});

function withReporter(ids: (string | null)[]) {
  const report = vi.fn((_error: unknown, _region: string) => ids.shift() ?? null);
  const wrap = (ui: React.ReactNode) => <RegionReporterContext value={report}>{ui}</RegionReporterContext>;
  return { report, wrap };
}

test("a failing region shows its failure line with the reference, the rest goes on; Try again renders it afresh", async () => {
  const { report, wrap } = withReporter(["a".repeat(32), "b".repeat(32)]);
  render(
    wrap(
      <>
        <RegionBoundary region="Dispatch">
          <Fragile />
        </RegionBoundary>
        <p>sidebar</p>
      </>,
    ),
  );
  const alert = screen.getByRole("alert");
  expect(alert).toHaveTextContent("Dispatch stopped working");
  expect(alert).toHaveTextContent("cannot read jobs");
  expect(alert).toHaveTextContent(`Reference ${"a".repeat(32)}`);
  expect(screen.getByText("sidebar")).toBeInTheDocument();
  expect(report.mock.calls[0]?.[1]).toBe("Dispatch");
  expect(screen.queryByRole("button", { name: "Reload board" })).toBeNull();

  // The operator's retry that fails again says so, with its own reference.
  await userEvent.click(screen.getByRole("button", { name: "Try again" }));
  expect(screen.getByRole("alert")).toHaveTextContent("Dispatch stopped working again");
  expect(screen.getByRole("alert")).toHaveTextContent(`Reference ${"b".repeat(32)}`);

  failing = null;
  await userEvent.click(screen.getByRole("button", { name: "Try again" }));
  expect(screen.queryByRole("alert")).toBeNull();
  expect(screen.getByText("jobs")).toBeInTheDocument();
});

test("without a reference there is no reference line; the root offers a reload", () => {
  const { wrap } = withReporter([null]);
  render(
    wrap(
      <RegionBoundary region="board" offerReload>
        <Fragile />
      </RegionBoundary>,
    ),
  );
  expect(screen.getByRole("alert")).not.toHaveTextContent("Reference");
  expect(screen.getByRole("button", { name: "Reload board" })).toBeInTheDocument();
});

test("new data under a failed region tries it once; the same failure again is not reported again and waits", () => {
  const { report, wrap } = withReporter([]);
  const view = render(wrap(<RegionBoundary region="usage" variant="inline" resetKey={1}><Fragile data={1} /></RegionBoundary>));
  expect(screen.getByRole("alert")).toHaveTextContent("usage stopped working");
  expect(screen.getByRole("alert")).toHaveAttribute("title", "cannot read jobs");
  view.rerender(wrap(<RegionBoundary region="usage" variant="inline" resetKey={2}><Fragile data={2} /></RegionBoundary>));
  expect(screen.getByRole("alert")).toHaveTextContent("usage stopped working again");
  // A render of the same data does not try again.
  view.rerender(wrap(<RegionBoundary region="usage" variant="inline" resetKey={2}><Fragile data={2} /></RegionBoundary>));
  expect(report).toHaveBeenCalledTimes(1);

  // A different failure is reported; good data brings the region back.
  failing = "another fault";
  view.rerender(wrap(<RegionBoundary region="usage" variant="inline" resetKey={3}><Fragile data={3} /></RegionBoundary>));
  expect(report).toHaveBeenCalledTimes(2);
  failing = null;
  view.rerender(wrap(<RegionBoundary region="usage" variant="inline" resetKey={4}><Fragile data={4} /></RegionBoundary>));
  expect(screen.queryByRole("alert")).toBeNull();
  expect(screen.getByText("jobs 4")).toBeInTheDocument();
});
