import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { NavigationProvider } from "../views/navigation";
import { DeputyWaitingButton } from "./DeputyWaitingButton";
import { Header } from "./Header";
import { bellAriaLabel, bellBadgeText, deputyWaitingAriaLabel, highestSeverity } from "./header-labels";

test.each([
  [0, 0, "Messages"],
  [1, 0, "1 unread message"],
  [3, 1, "3 unread messages, 1 error"],
  [10, 2, "10 unread messages, 2 errors"],
])("the bell with %s unread and %s errors is named %s", (unread, errors, label) => {
  expect(bellAriaLabel(unread, errors)).toBe(label);
});

test("the bell's badge caps at 9+ and takes the highest severity", () => {
  expect(bellBadgeText(9)).toBe("9");
  expect(bellBadgeText(10)).toBe("9+");
  expect(highestSeverity(["info", "warning", "error", "info"])).toBe("error");
  expect(highestSeverity(["info", "warning"])).toBe("warning");
  expect(highestSeverity([])).toBe("info");
});

test("the Deputy button counts waiting escalations and opens Deputy with no intent", async () => {
  expect(deputyWaitingAriaLabel(1)).toBe("1 Deputy escalation waiting");
  expect(deputyWaitingAriaLabel(2)).toBe("2 Deputy escalations waiting");

  const navigate = vi.fn();
  const { rerender } = render(
    <NavigationProvider navigate={navigate} pendingTarget={null} clearTarget={() => {}} openUpdate={() => {}}>
      <DeputyWaitingButton count={2} />
    </NavigationProvider>,
  );
  const button = screen.getByRole("button", { name: "2 Deputy escalations waiting" });
  expect(button).toHaveTextContent("Deputy: 2 waiting");
  await userEvent.click(button);
  expect(navigate).toHaveBeenCalledWith("deputy");

  rerender(
    <NavigationProvider navigate={navigate} pendingTarget={null} clearTarget={() => {}} openUpdate={() => {}}>
      <DeputyWaitingButton count={0} />
    </NavigationProvider>,
  );
  expect(screen.queryByRole("button")).not.toBeInTheDocument();
});

test("the header opens help and places the bell beside it", async () => {
  const onOpenHelp = vi.fn();
  render(<Header onOpenHelp={onOpenHelp} notifications={<button>bell</button>} statusLine={<span>checking services…</span>} />);
  await userEvent.click(screen.getByRole("button", { name: "Help" }));
  expect(onOpenHelp).toHaveBeenCalledTimes(1);
  expect(screen.getByRole("button", { name: "Help" }).nextElementSibling).toBe(screen.getByRole("button", { name: "bell" }));
  expect(screen.getByRole("banner")).toHaveTextContent("checking services…");
});

test("a slot that fails says so in its place; the other slots and Help go on", async () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  function BrokenChips(): never {
    throw new TypeError("Cannot read properties of null (reading 'id')");
  }
  const onOpenHelp = vi.fn();
  render(<Header onOpenHelp={onOpenHelp} statusLine={<span>all 2 services green</span>} usage={<BrokenChips />} notifications={<button>bell</button>} />);
  const failure = screen.getByRole("alert");
  expect(failure).toHaveTextContent("Usage stopped working");
  expect(failure).toHaveAttribute("title", "Cannot read properties of null (reading 'id')");
  expect(screen.getByRole("banner")).toHaveTextContent("all 2 services green");
  await userEvent.click(screen.getByRole("button", { name: "Help" }));
  expect(onOpenHelp).toHaveBeenCalledTimes(1);
  expect(screen.getByRole("button", { name: "bell" })).toBeInTheDocument();
});

test("after a failed read of the unread list the Deputy count says it is the last good one", () => {
  render(
    <NavigationProvider navigate={() => {}} pendingTarget={null} clearTarget={() => {}} openUpdate={() => {}}>
      <DeputyWaitingButton count={2} readError="messaging list failed (exit 1)" />
    </NavigationProvider>,
  );
  const button = screen.getByRole("button", { name: "2 Deputy escalations waiting, unread messages could not be read: messaging list failed (exit 1)" });
  expect(button).toHaveTextContent("Deputy: 2 waiting· not refreshed");
});
