import { fireEvent, render, screen } from "@testing-library/react";
import { ChatComposer } from "./ChatPanel";

const mount = () => {
  const onSend = vi.fn();
  render(<ChatComposer onSend={onSend} onClose={() => {}} />);
  return { onSend, field: screen.getByRole("textbox", { name: "Message Deputy" }) };
};

it("Enter sends the text as typed and clears the field; blank text cannot be sent", () => {
  const { onSend, field } = mount();
  expect(screen.getByRole("button", { name: "Send" })).toBeDisabled();
  fireEvent.change(field, { target: { value: "  /goal ship it " } });
  fireEvent.keyDown(field, { key: "Enter" });
  expect(onSend).toHaveBeenCalledWith("  /goal ship it ");
  expect(field).toHaveValue("");
});

it.each([
  ["Shift is held", { key: "Enter", shiftKey: true }],
  ["an input method is composing", { key: "Enter", isComposing: true }],
])("Enter does not send while %s", (_, event) => {
  const { onSend, field } = mount();
  fireEvent.change(field, { target: { value: "かな" } });
  fireEvent.keyDown(field, event);
  expect(onSend).not.toHaveBeenCalled();
  expect(field).toHaveValue("かな");
});
