import fc from "fast-check";
import { deepLinkRoutes, parseDeepLink, rejectionText, type DeepLinkView } from "./parse";

const view = fc.constantFrom<DeepLinkView>("dispatch", "sequence");
const id = fc.stringMatching(/^[A-Za-z0-9][A-Za-z0-9_-]{0,40}$/);
const linkish = fc
  .array(fc.constantFrom("orlim:", "ORLIM:", "//", "/", "dispatch", "sequence", "job", "run", "a1", "-", "_", "?", "#", "@", ":", "%2F", "..", ".", " ", "\0", "é"), { maxLength: 14 })
  .map((parts) => parts.join(""));

describe("parseDeepLink over any input", () => {
  it("opens every well-formed link to the row it names", () => {
    fc.assert(
      fc.property(view, id, (v, rowId) => {
        expect(parseDeepLink(`orlim://${v}/${deepLinkRoutes[v].segment}/${rowId}`)).toEqual({
          ok: true,
          value: { view: v, intent: { kind: "row", id: rowId } },
        });
      }),
    );
  });

  it("never throws, and anything it opens is a known view with a plain id that opens again the same", () => {
    fc.assert(
      fc.property(fc.oneof(linkish, fc.string(), fc.anything()), (value) => {
        const parsed = parseDeepLink(value);
        if (!parsed.ok) {
          expect(typeof rejectionText(parsed.error)).toBe("string");
          return;
        }
        const { view: v, intent } = parsed.value;
        expect(Object.keys(deepLinkRoutes)).toContain(v);
        expect(intent.id).toMatch(/^[A-Za-z0-9][A-Za-z0-9_-]*$/);
        expect(parseDeepLink(`orlim://${v}/${deepLinkRoutes[v].segment}/${intent.id}`)).toEqual(parsed);
      }),
    );
  });

  it("refuses every link with a query or fragment", () => {
    fc.assert(
      fc.property(view, id, fc.constantFrom("?", "#"), fc.string({ maxLength: 8 }), (v, rowId, mark, tail) => {
        expect(parseDeepLink(`orlim://${v}/${deepLinkRoutes[v].segment}/${rowId}${mark}${tail}`).ok).toBe(false);
      }),
    );
  });
});
