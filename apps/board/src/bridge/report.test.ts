import { parseLastJsonLine } from "./report";

describe("parseLastJsonLine", () => {
  it("reads the last non-empty line, skipping blank lines and earlier noise", () => {
    const parsed = parseLastJsonLine('starting up\n{"id":"a"}\r\n\n   \n');
    expect(parsed).toEqual({ ok: true, value: { id: "a" } });
  });

  it.each([
    ["", "no stdout to parse"],
    ["\n  \n\r\n", "no stdout to parse"],
  ])("fails on output without a line (%j)", (text, message) => {
    const parsed = parseLastJsonLine(text);
    expect(parsed.ok || parsed.error.message).toBe(message);
  });

  it("quotes only the first 200 characters of a line that is not JSON", () => {
    const line = "x".repeat(300);
    const parsed = parseLastJsonLine(line);
    if (parsed.ok) throw new Error("expected a failure");
    expect(parsed.error.message).toMatch(/^failed to parse JSON: .+; line=x{200}$/);
  });
});
