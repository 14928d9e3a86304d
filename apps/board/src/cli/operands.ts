// Values from a report or typed by the operator that a client puts where a
// program expects an id, a name or a path. A program's parser reads any
// element starting with "-" as an option ("--out=<file>" would redirect its
// report), so such a value is refused before anything runs. Free text and JSON
// are not operands: they stay one element each.
import { failWith, type Err } from "../bridge/result";

type One = string | null | undefined;
export type OperandValue = One | readonly One[];

/** Each value under the name the error gives it, e.g. `{ "run id": ids }`. */
export type Operands = Readonly<Record<string, OperandValue>>;

const valuesOf = (value: OperandValue): readonly One[] =>
  typeof value === "string" || value === null || value === undefined ? [value] : (value as readonly One[]);

function refusal(what: string, value: string, joined: boolean): string | null {
  if (value.startsWith("-")) return `refused ${what} ${JSON.stringify(value)}: it starts with "-" and would be read as an option`;
  if (joined && value.includes(",")) return `refused ${what} ${JSON.stringify(value)}: it holds "," and would be read as several`;
  return null;
}

/**
 * The refusal text for the first value that would not reach the program as
 * itself, or null. `joined` values travel comma-separated in one element, so a
 * "," in one of them is refused too.
 */
export function operandRefusal(operands: Operands, joined: Operands = {}): string | null {
  for (const [table, isJoined] of [
    [operands, false],
    [joined, true],
  ] as const) {
    for (const [what, value] of Object.entries(table)) {
      for (const one of valuesOf(value)) {
        const text = typeof one === "string" ? refusal(what, one, isJoined) : null;
        if (text !== null) return text;
      }
    }
  }
  return null;
}

/** The same check as a failed Result, for the clients that answer one. */
export function refuseOperands(operands: Operands, joined: Operands = {}): Err<Error> | null {
  const text = operandRefusal(operands, joined);
  return text === null ? null : failWith(text);
}

// A flag a report names (a setting's option) is only ever one plain option:
// "--name", no value of its own and nothing a shell or a parser reads further.
const plainFlag = /^--[A-Za-z0-9][A-Za-z0-9._-]*$/;

export function flagRefusal(flags: readonly string[]): string | null {
  const wrong = flags.find((flag) => !plainFlag.test(flag));
  return wrong === undefined ? null : `refused option ${JSON.stringify(wrong)}: it is not a plain "--name" option`;
}

export function refuseFlags(flags: readonly string[]): Err<Error> | null {
  const text = flagRefusal(flags);
  return text === null ? null : failWith(text);
}
