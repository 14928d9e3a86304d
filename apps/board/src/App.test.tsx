import { render, screen } from "@testing-library/react";
import { App } from "./App";

test("renders the board root", () => {
  render(<App />);
  expect(screen.getByTestId("board-root")).toHaveTextContent("Orlim");
});
