import { linkForDisplay, parseDeepLink } from "./parse";

describe("parseDeepLink", () => {
  it.each([
    ["orlim://dispatch/job/4f1c-9", "dispatch", "4f1c-9"],
    ["orlim://sequence/run/r_12", "sequence", "r_12"],
    ["ORLIM://dispatch/job/a", "dispatch", "a"],
  ])("opens %s", (link, view, id) => {
    expect(parseDeepLink(link)).toEqual({ ok: true, value: { view, intent: { kind: "row", id } } });
  });

  it.each([
    [42, "the link is not text"],
    ["dispatch/job/a", "not a valid URL"],
    ["https://dispatch/job/a", "not a orlim:// link"],
    ["orlim://dispatch/job/a?x=1", "orlim:// links take no query or fragment"],
    ["orlim://dispatch/job/a#", "orlim:// links take no query or fragment"],
    ["orlim://dispatch/job/a?", "orlim:// links take no query or fragment"],
    ["orlim://op@dispatch/job/a", "orlim:// links take no credentials or port"],
    ["orlim://op:pw@dispatch/job/a", "orlim:// links take no credentials or port"],
    ["orlim://dispatch:1/job/a", "orlim:// links take no credentials or port"],
    ["orlim://Dispatch/job/a", "board cannot open orlim://Dispatch/ links"],
    ["orlim://memory/item/a", "board cannot open orlim://memory/ links"],
    ["orlim://dispatch", "board cannot open orlim://dispatch/ links"],
    ["orlim://dispatch/", "board cannot open orlim://dispatch/ links"],
    ["orlim://dispatch/jobs/a", "board cannot open orlim://dispatch/jobs links"],
    ["orlim://sequence/job/a", "board cannot open orlim://sequence/job links"],
    ["orlim://dispatch/job/", "missing job id"],
    ["orlim://sequence/run", "missing run id"],
    ["orlim://dispatch/job/a/", "orlim://dispatch/job/ takes one id, not a path"],
    ["orlim://dispatch/job/a/b", "orlim://dispatch/job/ takes one id, not a path"],
    ["orlim://dispatch/job/-a", '"-a" is not a job id'],
    ["orlim://dispatch/job/a.b", '"a.b" is not a job id'],
    ["orlim://dispatch/job/a%20b", '"a%20b" is not a job id'],
    ["orlim://sequence/run/é", '"%C3%A9" is not a run id'],
  ])("refuses %j: %s", (link, reason) => {
    expect(parseDeepLink(link)).toEqual({ ok: false, error: { url: String(link), reason } });
  });

  it.each([[{ toString: false }], [Object.create(null) as object]])("refuses %# that String() cannot print, without throwing", (payload) => {
    expect(parseDeepLink(payload)).toEqual({ ok: false, error: { url: "[object Object]", reason: "the link is not text" } });
  });
});

describe("linkForDisplay", () => {
  it("keeps a link of 120 characters and cuts a longer one to 119 and an ellipsis", () => {
    const exact = `orlim://dispatch/job/${"a".repeat(99)}`;
    expect(linkForDisplay(exact)).toBe(exact);
    const long = `orlim://dispatch/job/${"a".repeat(479)}`;
    expect(linkForDisplay(long)).toBe(`${long.slice(0, 119)}…`);
    expect(linkForDisplay(long)).toHaveLength(120);
  });
});
