import { cleanText, redactSecrets, scrubPath, scrubPaths } from "./redact";
import { parseStack } from "./stack";

const roots = { home: "/home/op", orlim: "/home/op/.orlim" };

describe("redactSecrets", () => {
  it.each([
    ["auth failed: Bearer abc.DEF-123_x/y+z= rest", "auth failed: <redacted:token> rest"],
    ["header bearer tok", "header <redacted:token>"],
    ["db postgresql://u:pw@db:5432/x?ssl=1 down", "db <redacted:dsn> down"],
    ["POSTGRES://u@h/x", "<redacted:dsn>"],
    ["key sk-abcdefgh1234 used", "key <redacted:token> used"],
    ["key ghp_abcdefgh and github_pat_12345678_x", "key <redacted:token> and <redacted:token>"],
    ["short sk-abc stays", "short sk-abc stays"],
    ["mail op.name+x@example.co.uk now", "mail <redacted:email> now"],
    ["job 0b8e6f4a-1c2d-4e5f-8a9b-0c1d2e3f4a5b stays", "job 0b8e6f4a-1c2d-4e5f-8a9b-0c1d2e3f4a5b stays"],
    [`digest ${"a1".repeat(20)}`, "digest <redacted:token>"],
    [`run ${"x".repeat(31)}`, `run ${"x".repeat(31)}`],
    ["token=tok_abcdefghijklmnopqrstuvwxyz0123456", "token=<redacted:token>"],
  ])("%s", (text, expected) => {
    expect(redactSecrets(text)).toBe(expected);
  });
});

describe("scrubPaths", () => {
  it.each([
    ["read /home/op/.orlim/tmp/x.json failed", "read <orlim>/tmp/x.json failed"],
    ["at /home/op/src/app/main.ts", "at <home>/main.ts"],
    ["open /usr/lib/x", "open <path>"],
    ["see https://example.com/a/b", "see https://example.com/a/b"],
    ["in '/home/op/My Documents/notes.md', then", "in '<home>/notes.md', then"],
    ["dir /home/op", "dir <home>"],
    ["dir /home/op/.orlim", "dir <orlim>"],
    ["dir /home/opx/a", "dir <path>"],
    ["file C:\\Users\\op\\secret.txt", "file <path>"],
    ["bundle /$bunfs/root/cli.js", "bundle /$bunfs/root/cli.js"],
    ["ratio 3/4 and a/b", "ratio 3/4 and a/b"],
  ])("%s", (text, expected) => {
    expect(scrubPaths(text, roots)).toBe(expected);
  });

  it("leaves paths alone that match no root when the roots are unknown, except absolute ones", () => {
    expect(scrubPath("relative/x", { home: "", orlim: "" })).toBe("relative/x");
    expect(scrubPath("/home/op/x", { home: "", orlim: "" })).toBe("<path>");
  });
});

describe("cleanText", () => {
  it("cuts a long text to 499 characters and an ellipsis", () => {
    const text = "word ".repeat(160);
    const cleaned = cleanText(text, roots);
    expect(cleaned).toHaveLength(500);
    expect(cleaned.endsWith("…")).toBe(true);
    expect(cleaned.slice(0, 499)).toBe(text.slice(0, 499));
  });
});

describe("parseStack", () => {
  it("reads V8 and WebKit frames, scrubbed, with their place", () => {
    const stack = [
      "TypeError: x is undefined",
      "    at async load (file:///home/op/.orlim/app/a.js:10:5)",
      "    at new Thing (/usr/lib/x.js:3)",
      "    at /home/op/src/b.js:7:1",
      "    at native",
      "render@orlim-board://localhost/assets/index.js:12:34",
      "not a frame",
    ].join("\n");
    expect(parseStack(stack, roots)).toEqual([
      { filename: "<orlim>/app/a.js", function: "load", lineno: 10, colno: 5, in_app: true },
      { filename: "<path>", function: "Thing", lineno: 3, in_app: false },
      { filename: "<home>/b.js", lineno: 7, colno: 1, in_app: false },
      { filename: "orlim-board://localhost/assets/index.js", function: "render", lineno: 12, colno: 34, in_app: false },
    ]);
  });
});
