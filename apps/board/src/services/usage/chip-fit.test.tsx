import { render, screen } from "@testing-library/react";
import { useChipFit } from "./chip-fit";

// jsdom lays nothing out: the row and its chips get the widths given here.
function Row({ rowWidth, chipWidths }: { rowWidth: number; chipWidths: number[] }) {
  const { containerRef, fit } = useChipFit(`${rowWidth}|${chipWidths.join(",")}`, chipWidths.length);
  const sized = (width: number) => (el: HTMLElement | null) => {
    if (el) el.getBoundingClientRect = () => ({ width, height: 20, left: 0, top: 0, right: width, bottom: 20, x: 0, y: 0, toJSON() {} });
  };
  return (
    <div
      ref={(el) => {
        containerRef.current = el;
        sized(rowWidth)(el);
      }}
    >
      {chipWidths.map((w, i) => (
        <span key={i} data-chip ref={sized(w)} />
      ))}
      <output>{fit === null ? "unmeasured" : String(fit)}</output>
    </div>
  );
}

test.each([
  { rowWidth: 250, chipWidths: [100, 80, 60], fit: "2" },
  { rowWidth: 300, chipWidths: [100, 80, 60], fit: "3" },
  // A row without width is no measurement: the first four chips show until one is.
  { rowWidth: 0, chipWidths: [100, 80], fit: "unmeasured" },
  { rowWidth: 110, chipWidths: [100, 80], fit: "0" },
  // Chips not laid out yet (a hidden row): no measurement.
  { rowWidth: 300, chipWidths: [100, 0], fit: "unmeasured" },
])("a $rowWidth px row with chips $chipWidths fits $fit", ({ rowWidth, chipWidths, fit }) => {
  render(<Row rowWidth={rowWidth} chipWidths={chipWidths} />);
  expect(screen.getByRole("status").textContent).toBe(fit);
});
