import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { useAction, useActions, type ActionAnswer, type Action } from ".";

type Answer = ActionAnswer<string, Error>;

function heldRuns() {
  const answers: ((a: Answer) => void)[] = [];
  const run = vi.fn(() => new Promise<Answer>((resolve) => answers.push(resolve)));
  return { run, answer: (n: number, a: Answer) => act(async () => answers[n]!(a)) };
}

function PauseButton({ action }: { action: Action<void, string> }) {
  return (
    <button type="button" disabled={action.busy} onClick={() => void action.run()}>
      {action.busy ? "Pausing…" : "Pause"}
    </button>
  );
}

describe("useAction and useActions", () => {
  test("a double click runs once and the button says busy until the answer", async () => {
    const { run, answer } = heldRuns();
    function Panel() {
      return <PauseButton action={useAction(run)} />;
    }
    render(<Panel />);
    const button = screen.getByRole("button");
    fireEvent.click(button);
    fireEvent.click(button);
    expect(run).toHaveBeenCalledTimes(1);
    expect(button).toHaveTextContent("Pausing…");
    await answer(0, { ok: true, value: "paused" });
    expect(button).toHaveTextContent("Pause");
  });

  test("a row's action out keeps its state when its row goes and comes back (a reload, a closed panel)", async () => {
    const { run, answer } = heldRuns();
    function List() {
      const rows = useActions<void, string>(run);
      const [shown, setShown] = useState(true);
      return (
        <>
          <button type="button" onClick={() => setShown((s) => !s)}>
            Toggle
          </button>
          {shown && <PauseButton action={rows.of("row-1")} />}
        </>
      );
    }
    render(<List />);
    fireEvent.click(screen.getByText("Pause"));
    fireEvent.click(screen.getByText("Toggle"));
    fireEvent.click(screen.getByText("Toggle"));
    expect(screen.getByText("Pausing…")).toBeDisabled();
    await answer(0, { ok: true, value: "paused" });
    expect(screen.getByText("Pause")).toBeEnabled();
    expect(run).toHaveBeenCalledTimes(1);
  });

  test("a validation marks the text it ran with, never the text typed since", async () => {
    const { run, answer } = heldRuns();
    function Editor() {
      const [text, setText] = useState("steps: 1");
      const validate = useAction<string, string>(run);
      const verdict = validate.stateFor(text);
      return (
        <>
          <input aria-label="text" value={text} onChange={(e) => setText(e.target.value)} />
          <button type="button" onClick={() => void validate.run(text)}>
            Validate
          </button>
          {verdict.kind === "settled" && <span>compiles</span>}
        </>
      );
    }
    render(<Editor />);
    fireEvent.click(screen.getByText("Validate"));
    fireEvent.change(screen.getByLabelText("text"), { target: { value: "steps: 42" } });
    await answer(0, { ok: true, value: "clean" });
    expect(screen.queryByText("compiles")).toBeNull();
    fireEvent.change(screen.getByLabelText("text"), { target: { value: "steps: 1" } });
    expect(screen.getByText("compiles")).toBeInTheDocument();
  });
});
