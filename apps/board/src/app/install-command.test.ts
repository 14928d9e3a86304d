import { installCommandFor, installScriptAddress } from "./install-command";

test.each([
  ["https://releases.example.test/main/install.sh", "https://releases.example.test/main/install.sh"],
  ["  https://r.example/x/main/install.sh ", "https://r.example/x/main/install.sh"],
  ["http://r.example/main/install.sh", null],
  ["https://r.example/main/install.sh; rm -rf ~", null],
  ["https://r.example/other.sh", null],
  ["", null],
  [42, null],
])("install address %j", (setting, expected) => {
  expect(installScriptAddress(setting)).toBe(expected);
});

test("no address, no command to copy", () => {
  expect(installCommandFor(null)).toBeNull();
  expect(installCommandFor("https://r.example/main/install.sh")).toBe("curl -fsSL https://r.example/main/install.sh | sh");
});
