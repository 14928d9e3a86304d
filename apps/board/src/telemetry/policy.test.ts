import { telemetryEnabled } from "./consent";
import { parseDsn } from "./dsn";
import { rateGate } from "./rate-gate";

describe("consent", () => {
  it.each<[string | null, boolean, string, boolean]>([
    [" OFF ", true, "abc123", false],
    ["no", true, "abc123", false],
    ["0", true, "dev", false],
    ["maybe", true, "abc123", true],
    [null, true, "abc123", true],
    ["", true, "abc123", true],
    ["yes", false, "abc123", false],
    [null, true, "dev", false],
    ["maybe", true, "dev", false],
    ["yes", true, "dev", true],
    [" On", true, "dev", true],
    ["TRUE", true, "dev", true],
    ["1", true, "dev", true],
  ])("consent %j, DSN %s, build %s: %s", (consent, hasDsn, build, expected) => {
    expect(telemetryEnabled(consent, hasDsn, build)).toBe(expected);
  });
});

describe("parseDsn", () => {
  const key = "0123456789abcdef0123456789abcdef";

  it("parses a DSN into its key, project and envelope address", () => {
    expect(parseDsn(` https://${key}@o1.ingest.example:8443/42 `)).toEqual({
      ok: true,
      value: {
        publicKey: key,
        host: "o1.ingest.example:8443",
        projectId: "42",
        envelopeUrl: "https://o1.ingest.example:8443/api/42/envelope/",
      },
    });
    expect(parseDsn(`http://${key}@localhost/sub/7/`).ok && parseDsn(`http://${key}@localhost/sub/7/`)).toMatchObject({
      value: { projectId: "7", envelopeUrl: "http://localhost/api/7/envelope/" },
    });
  });

  it.each([
    ["", "empty DSN"],
    ["   ", "empty DSN"],
    [`ftp://${key}@h/1`, "unsupported protocol ftp:"],
    ["https://h/1", "missing public key (expected https://<key>@<host>/<projectId>)"],
    [`https://${key}@h/`, "missing project id (expected https://<key>@<host>/<projectId>)"],
  ])("refuses %j", (text, message) => {
    expect(parseDsn(text)).toEqual({ ok: false, error: message });
  });

  it("names the parser's complaint for text that is not a URL", () => {
    const parsed = parseDsn("not a url");
    expect(parsed.ok || parsed.error).toMatch(/^not a URL: /);
  });
});

describe("rate gate", () => {
  const minute = 60_000;

  it("refuses the 26th event within an hour and accepts again once the first is an hour old", () => {
    const gate = rateGate();
    for (let i = 0; i < 25; i++) expect(gate.allow(`f${i}`, i * 1000)).toBe(true);
    expect(gate.allow("f25", 30 * minute)).toBe(false);
    expect(gate.allow("f26", 60 * minute - 1)).toBe(false);
    expect(gate.allow("f27", 60 * minute)).toBe(true);
  });

  it("refuses a fingerprint again within 60 s and accepts it after", () => {
    const gate = rateGate();
    expect(gate.allow("same", 0)).toBe(true);
    expect(gate.allow("same", 59_000)).toBe(false);
    expect(gate.allow("other", 59_000)).toBe(true);
    expect(gate.allow("same", 60_000)).toBe(true);
  });

  it("refuses everything while backing off", () => {
    const gate = rateGate();
    gate.backOffUntil(120_000);
    expect(gate.allow("a", 119_999)).toBe(false);
    expect(gate.allow("a", 120_000)).toBe(true);
  });
});
