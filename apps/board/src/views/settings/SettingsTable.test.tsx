import { fireEvent, render, screen, within } from "@testing-library/react";
import { testLayout } from "../../ui/testing/layout";
import type { SettingRow } from "./model";
import { SettingsTable } from "./SettingsTable";

const rows = Array.from(
  { length: 3000 },
  (_, i): SettingRow => ({ app: "worker", group: "limits", descriptor: { key: `k${i}`, label: `Setting ${i}`, type: "string", flag: `--k${i}`, default: null } as unknown as SettingRow["descriptor"], value: `v${i}`, isDefault: false }),
);

test("3,000 settings draw the rows in the box, and the last is reached and opened by key", async () => {
  testLayout.viewport = 330;
  testLayout.row = 33;
  const onSelectSetting = vi.fn();
  render(<SettingsTable rows={rows} sort={null} dirty={new Set()} selectedKey={null} onSort={() => {}} onSelectSetting={onSelectSetting} onSelectApp={() => {}} />);
  const table = screen.getByRole("table", { name: "Settings" });
  const drawn = within(table).getAllByText(/^Setting \d+$/);
  expect(drawn.length).toBeGreaterThanOrEqual(10);
  expect(drawn.length).toBeLessThan(40);
  const first = drawn[0]!.closest("tr")!;
  first.focus();
  fireEvent.keyDown(first, { key: "End" });
  const last = await screen.findByText("Setting 2999");
  expect(document.activeElement).toBe(last.closest("tr"));
  fireEvent.keyDown(document.activeElement!, { key: "Enter" });
  expect(onSelectSetting).toHaveBeenCalledWith(expect.stringContaining("k2999"));
});
