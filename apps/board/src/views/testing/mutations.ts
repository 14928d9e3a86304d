// Malformed reports made from a good one: a member removed, set to null, to a
// wrong type, to a non-finite or huge number, to a huge text, an empty list.
// A mutation names its place by a number (taken modulo the places the report
// has), so fast-check can draw and shrink it without knowing the report.
import fc from "fast-check";

export const mutationKinds = [
  "remove",
  "null",
  "text",
  "number",
  "boolean",
  "object",
  "list",
  "empty list",
  "empty text",
  "NaN",
  "huge number",
  "negative",
  "huge text",
] as const;

export type MutationKind = (typeof mutationKinds)[number];

export type Path = (string | number)[];

/** `at` picks the place among all the report has; `path` names one (a row's own example). */
export interface Mutation {
  at?: number;
  path?: Path;
  kind: MutationKind;
}

// Stand-ins for what JSON.stringify cannot write; put back as bare tokens.
const nanToken = "\u0000NaN\u0000";
const hugeToken = "\u0000huge\u0000";

const replacement: Record<Exclude<MutationKind, "remove">, unknown> = {
  null: null,
  text: "text",
  number: 7,
  boolean: true,
  object: {},
  list: [1],
  "empty list": [],
  "empty text": "",
  // A program that writes NaN prints a report JSON cannot read; 1e999 reads as Infinity.
  NaN: nanToken,
  "huge number": hugeToken,
  negative: -1e15,
  "huge text": "x".repeat(20_000),
};

/** Every place in the value, the value itself first, depth first. */
export function placesOf(value: unknown, path: Path = [], out: Path[] = []): Path[] {
  out.push(path);
  if (Array.isArray(value)) value.forEach((item, i) => placesOf(item, [...path, i], out));
  else if (typeof value === "object" && value !== null)
    for (const [key, member] of Object.entries(value)) placesOf(member, [...path, key], out);
  return out;
}

function applyOne(value: unknown, { at = 0, path: named, kind }: Mutation): unknown {
  const places = placesOf(value);
  const path = named ?? (places[at % places.length] as Path);
  const next = replacement[kind === "remove" ? "null" : kind];
  if (path.length === 0) return kind === "remove" ? null : next;
  const root = structuredClone(value) as Record<string | number, unknown>;
  let parent = root;
  for (const step of path.slice(0, -1)) parent = parent[step] as Record<string | number, unknown>;
  const last = path.at(-1) as string | number;
  if (typeof parent !== "object" || parent === null) return value;
  if (kind !== "remove") parent[last] = next;
  else if (Array.isArray(parent)) parent.splice(last as number, 1);
  else delete parent[last];
  return root;
}

export function applyMutations(value: unknown, mutations: readonly Mutation[]): unknown {
  return mutations.reduce(applyOne, value);
}

/** The report as a program would print it: NaN as NaN, a huge number as 1e999. */
export function reportText(value: unknown): string {
  return JSON.stringify(value).replaceAll(JSON.stringify(nanToken), "NaN").replaceAll(JSON.stringify(hugeToken), "1e999");
}

/** What the board reads back from `reportText`, or undefined where JSON cannot read it. */
export function readBack(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

export const mutationArb: fc.Arbitrary<Mutation> = fc.record({ at: fc.nat({ max: 10_000 }), kind: fc.constantFrom(...mutationKinds) });

/** One to three mutations of one report. */
export const mutationsArb: fc.Arbitrary<Mutation[]> = fc.array(mutationArb, { minLength: 1, maxLength: 3 });
