import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { useState } from "react";
import userEvent from "@testing-library/user-event";
import { Button } from "./Button";
import { CopyButton } from "./CopyButton";
import { FormPanel, Field, useCommitOnSubmit } from "./FormPanel";
import { useHoverPopover } from "./hover-popover";
import { ListFooter, listFooterText } from "./ListFooter";
import { PageHeader } from "./Page";
import { dismissToast, getToasts } from "./toast-store";

test.each([
  [20, null, "matching", "showing 20"],
  [20, 57, "matching", "showing 20 of 57 matching"],
  [20, 57, "all", "showing 20 of 57"],
] as const)("footer of %s shown, total %s (%s) reads %s", (shown, total, scope, text) => {
  expect(listFooterText(shown, total, scope)).toBe(text);
});

test.each([
  [100, 200, true],
  [200, 200, false],
  [100, null, false],
])("with %s of %s shown, Load more is offered: %s", (shown, total, offered) => {
  render(<ListFooter shown={shown} total={total} onLoadMore={() => {}} />);
  expect(screen.queryByRole("button", { name: "Load more" }) !== null).toBe(offered);
});

test("useHoverPopover closes 120 ms after the pointer leaves unless it comes back", () => {
  vi.useFakeTimers();
  try {
    const { result } = renderHook(() => useHoverPopover());
    act(() => result.current.wrapperProps.onMouseEnter());
    expect(result.current.open).toBe(true);
    act(() => result.current.wrapperProps.onMouseLeave());
    act(() => vi.advanceTimersByTime(100));
    act(() => result.current.wrapperProps.onMouseEnter());
    act(() => vi.advanceTimersByTime(500));
    expect(result.current.open).toBe(true);

    act(() => result.current.wrapperProps.onMouseLeave());
    act(() => result.current.cancelClose());
    act(() => vi.advanceTimersByTime(500));
    expect(result.current.open).toBe(true);

    act(() => result.current.toggle());
    expect(result.current.open).toBe(false);
    act(() => result.current.wrapperProps.onMouseLeave());
    act(() => result.current.toggle());
    act(() => vi.advanceTimersByTime(500));
    expect(result.current.open).toBe(true);
  } finally {
    vi.useRealTimers();
  }
});

test("a clipboard failure becomes an error toast naming what was copied", async () => {
  const writeText = vi.fn().mockRejectedValue(new Error("denied"));
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
  render(<CopyButton text="job-42" label="job id" />);
  await userEvent.click(screen.getByRole("button", { name: "Copy job id" }));
  expect(writeText).toHaveBeenCalledWith("job-42");
  expect(getToasts().map((t) => [t.kind, t.message])).toEqual([["error", "could not copy job id: denied"]]);
  for (const t of getToasts()) dismissToast(t.id);
});

test("FormPanel submits without reloading and shows its error; Cancel is held while busy", () => {
  const onSubmit = vi.fn();
  const onClose = vi.fn();
  const { rerender } = render(
    <FormPanel title="New schedule" onSubmit={onSubmit} onClose={onClose} submitLabel="Create" error="name is required">
      <Field label="Name" htmlFor="name">
        <input id="name" />
      </Field>
      <Field label="Days" hint="pick one or more">
        <input type="checkbox" aria-label="Monday" />
      </Field>
    </FormPanel>,
  );
  expect(screen.getByLabelText("Name")).toHaveAttribute("id", "name");
  expect(screen.getByRole("group", { name: "Days" })).toBeInTheDocument();
  expect(screen.getByText("name is required")).toBeInTheDocument();

  const submitted = fireEvent.submit(screen.getByRole("button", { name: "Create" }).closest("form")!);
  expect(submitted).toBe(false); // default (a reload) prevented
  expect(onSubmit).toHaveBeenCalledTimes(1);

  rerender(<FormPanel title="New schedule" onSubmit={onSubmit} onClose={onClose} submitLabel="Create" busy />);
  expect(screen.getByRole("button", { name: "Cancel" })).toBeDisabled();
  expect(screen.getByRole("button", { name: "Create" })).toBeDisabled();
  fireEvent.click(screen.getByRole("button", { name: "Close" }));
  expect(onClose).toHaveBeenCalledTimes(1);
});

test("a submit commits the text a field holds until it is left, and sees the form with it; its fields are held while busy", () => {
  const submitted: string[] = [];
  function OnBlurField({ onCommit }: { onCommit: (text: string) => void }) {
    const [text, setText] = useState("");
    useCommitOnSubmit(() => onCommit(text));
    return <input aria-label="Ceiling" value={text} onChange={(e) => setText(e.target.value)} onBlur={() => onCommit(text)} />;
  }
  function Form({ busy = false }: { busy?: boolean }) {
    const [ceiling, setCeiling] = useState("none");
    return (
      <FormPanel title="Charter" submitLabel="Start" busy={busy} onSubmit={() => submitted.push(ceiling)}>
        <OnBlurField onCommit={setCeiling} />
      </FormPanel>
    );
  }
  const { rerender } = render(<Form />);
  fireEvent.change(screen.getByLabelText("Ceiling"), { target: { value: "25" } });
  fireEvent.submit(screen.getByLabelText("Ceiling").closest("form")!);
  expect(submitted).toEqual(["25"]);
  rerender(<Form busy />);
  expect(screen.getByLabelText("Ceiling")).toBeDisabled();
});

test("a page header's buttons are small unless they give a size; elsewhere the default stays md", () => {
  render(
    <>
      <PageHeader>
        <Button>Refresh</Button>
        <Button size="xs">Tiny</Button>
      </PageHeader>
      <Button>Outside</Button>
    </>,
  );
  const classes = (name: string) => screen.getByRole("button", { name }).className.split(" ");
  expect(classes("Refresh")).toContain("py-1");
  expect(classes("Tiny")).toContain("py-0.5");
  expect(classes("Outside")).toContain("py-1.5");
});
