import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { App } from "./App";

beforeEach(() => {
  window.localStorage.clear();
});

test("the shell shows the sidebar, header and the foreman view, and the sidebar switches views", async () => {
  render(<App />);
  const root = screen.getByTestId("board-root");
  expect(within(root).getByRole("navigation")).toBeInTheDocument();
  expect(within(root).getByRole("banner")).toBeInTheDocument();
  expect(await screen.findByText("Foreman", { selector: "main p" })).toBeVisible();

  await userEvent.click(screen.getByRole("button", { name: "Library" }));
  expect(await screen.findByText("Library", { selector: "main p" })).toBeVisible();
  expect(screen.getByText("Foreman", { selector: "main p" })).not.toBeVisible();
});

test("the sidebar starts expanded unless the stored flag is exactly true, and the flag is written back", async () => {
  window.localStorage.setItem("board:sidebar-collapsed", "yes");
  const { unmount } = render(<App />);
  expect(screen.getByRole("button", { name: "Collapse sidebar" })).toBeInTheDocument();
  expect(window.localStorage.getItem("board:sidebar-collapsed")).toBe("false");

  await userEvent.click(screen.getByRole("button", { name: "Collapse sidebar" }));
  expect(window.localStorage.getItem("board:sidebar-collapsed")).toBe("true");
  unmount();
  render(<App />);
  expect(screen.getByRole("button", { name: "Expand sidebar" })).toBeInTheDocument();
});
