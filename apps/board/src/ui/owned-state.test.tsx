import { Activity, useEffect } from "react";
import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { expect, test } from "vitest";
import { useOwnedState } from "./owned-state";

// Each frame the component drew, as "owner:value", from its commit.
const frames: string[] = [];

function Note({ owner }: { owner: string }) {
  const [text, setText] = useOwnedState(owner, () => `fresh ${owner}`);
  useEffect(() => {
    frames.push(`${owner}:${text}`);
  });
  return <input aria-label="Note" value={text} onChange={(e) => setText(e.target.value)} />;
}

const Host = ({ owner, mode = "visible" }: { owner: string; mode?: "visible" | "hidden" }) => (
  <Activity mode={mode}>
    <Note owner={owner} />
  </Activity>
);

test("the state survives a hide and show and starts over only for another owner", async () => {
  const view = render(<Host owner="a" />);
  const note = screen.getByRole("textbox", { name: "Note" });
  await userEvent.clear(note);
  await userEvent.type(note, "typed for a");
  view.rerender(<Host owner="a" mode="hidden" />);
  view.rerender(<Host owner="a" />);
  expect(screen.getByRole("textbox", { name: "Note" })).toHaveValue("typed for a");

  frames.length = 0;
  view.rerender(<Host owner="b" />);
  expect(screen.getByRole("textbox", { name: "Note" })).toHaveValue("fresh b");
  // No frame ever shows one owner's text under another.
  expect(frames).toEqual(["b:fresh b"]);

  view.rerender(<Host owner="a" />);
  expect(screen.getByRole("textbox", { name: "Note" })).toHaveValue("fresh a");
});

test("updates from a callback apply to the current owner's state", async () => {
  let bump: () => void = () => undefined;
  function Counter({ owner }: { owner: string }) {
    const [n, setN] = useOwnedState(owner, 0);
    bump = () => {
      setN((v) => v + 1);
      setN((v) => v + 1);
    };
    return <output>{n}</output>;
  }
  const view = render(<Counter owner="x" />);
  await act(async () => bump());
  expect(screen.getByRole("status")).toHaveTextContent("2");
  view.rerender(<Counter owner="y" />);
  expect(screen.getByRole("status")).toHaveTextContent("0");
  await act(async () => bump());
  expect(screen.getByRole("status")).toHaveTextContent("2");
});
