import { fireEvent, render, screen } from "@testing-library/react";
import { DataTable } from "./DataTable";
import { focusableElements, keepTabInside, rovingTarget } from "./roving-focus";

test.each([
  // key, current, count, target
  ["ArrowDown", null, 3, 0],
  ["ArrowDown", 0, 3, 1],
  ["ArrowDown", 2, 3, 2],
  ["ArrowUp", null, 3, 0],
  ["ArrowUp", 2, 3, 1],
  ["ArrowUp", 0, 3, 0],
  ["Home", 2, 3, 0],
  ["End", null, 3, 2],
  ["Enter", 1, 3, null],
  ["ArrowDown", null, 0, null],
])("%s from %s among %s moves to %s", (key, current, count, target) => {
  expect(rovingTarget(key, current, count)).toBe(target);
});

function Table() {
  return (
    <DataTable>
      <tbody>
        {["alpha", "beta", "gamma"].map((name) => (
          <tr key={name} tabIndex={0} data-testid={name}>
            <td>
              {name}
              {name === "beta" && <input aria-label="note" />}
            </td>
          </tr>
        ))}
        <tr data-testid="not-focusable">
          <td>footer</td>
        </tr>
      </tbody>
    </DataTable>
  );
}

test("arrow keys walk the table's focusable rows; typing in an input inside it moves nothing", () => {
  render(<Table />);
  const table = screen.getByRole("table");
  fireEvent.keyDown(table, { key: "ArrowDown" });
  expect(screen.getByTestId("alpha")).toHaveFocus();
  fireEvent.keyDown(screen.getByTestId("alpha"), { key: "End" });
  expect(screen.getByTestId("gamma")).toHaveFocus();
  fireEvent.keyDown(screen.getByTestId("gamma"), { key: "ArrowDown" });
  expect(screen.getByTestId("gamma")).toHaveFocus();

  const input = screen.getByRole("textbox", { name: "note" });
  input.focus();
  const moved = fireEvent.keyDown(input, { key: "ArrowDown" });
  expect(moved).toBe(true);
  expect(input).toHaveFocus();
});

test("focusableElements lists buttons, links and tab stops in document order, skipping tabindex -1", () => {
  const { container } = render(
    <div>
      <a href="#a">a</a>
      <span tabIndex={-1}>skip</span>
      <button>b</button>
      <div tabIndex={0}>c</div>
    </div>,
  );
  expect(focusableElements(container).map((el) => el.textContent)).toEqual(["a", "b", "c"]);
  expect(focusableElements(null)).toEqual([]);
});

test.each([
  // focused button, shift, where the focus goes, whether the key is taken
  ["c", false, "a", true],
  ["a", true, "c", true],
  ["b", false, "b", false],
  ["a", false, "a", false],
])("Tab from %s (shift %s) goes to %s inside the dialog", (from, shiftKey, to, taken) => {
  render(
    <div data-testid="dialog">
      <button>a</button>
      <button>b</button>
      <button>c</button>
    </div>,
  );
  screen.getByRole("button", { name: from }).focus();
  const preventDefault = vi.fn();
  keepTabInside({ key: "Tab", shiftKey, preventDefault }, focusableElements(screen.getByTestId("dialog")));
  expect(document.activeElement).toBe(screen.getByRole("button", { name: to }));
  expect(preventDefault).toHaveBeenCalledTimes(taken ? 1 : 0);
});
