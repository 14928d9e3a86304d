// Saying exactly what is wrong with a tagged record or a JSON text that the board cannot show.
import { err, ok, type Result } from "../bridge/result";
import { isPlainObject } from "./schema-rules";

export type FieldType = "string" | "number" | "boolean" | "object" | "array";

export interface VariantSpec {
  label: string;
  discriminant: string;
  variants: { kind: string; fields: { name: string; type: FieldType; optional?: boolean }[] }[];
}

export interface ContentFailureReport {
  message: string;
  expected: string;
  causes: string[];
  received: { text: string; elided: number };
}

const keepWhole = 1200;
const headLength = 900;
const tailLength = 299;

export function elideMiddle(text: string): { text: string; elided: number } {
  if (text.length <= keepWhole) return { text, elided: 0 };
  return { text: `${text.slice(0, headLength)}\n${text.slice(-tailLength)}`, elided: text.length - (headLength + tailLength) };
}

const typePhrase: Record<FieldType, string> = {
  string: "a string",
  number: "a number",
  boolean: "a boolean",
  object: "an object",
  array: "an array",
};

export function describeValue(value: unknown): string {
  if (value === null) return "null";
  if (Array.isArray(value)) return "an array";
  if (value === undefined) return "nothing";
  const t = typeof value;
  if (t === "string" || t === "number" || t === "boolean" || t === "object") return typePhrase[t];
  return `a ${t}`;
}

function hasType(value: unknown, type: FieldType): boolean {
  if (type === "array") return Array.isArray(value);
  if (type === "object") return isPlainObject(value);
  return value !== null && typeof value === type;
}

function compactText(value: unknown): string {
  try {
    const text = JSON.stringify(value);
    if (typeof text === "string") return text;
  } catch {
    // Cycles and big integers fall back to their string form.
  }
  return String(value);
}

export function describeVariantFailure(value: unknown, spec: VariantSpec): ContentFailureReport | null {
  const kinds = spec.variants.map((v) => JSON.stringify(v.kind)).join(" | ");
  const tag = JSON.stringify(spec.discriminant);
  let message: string | null = null;
  let causes: string[] = [];
  if (!isPlainObject(value)) {
    message = `Expected the ${spec.label} to be an object, got ${describeValue(value)}.`;
    causes = [`The producer wrote ${describeValue(value)} where one ${spec.label} object belongs, so no field could be read.`];
  } else {
    const kind = value[spec.discriminant];
    const variant = typeof kind === "string" ? spec.variants.find((v) => v.kind === kind) : undefined;
    if (typeof kind !== "string" || variant === undefined) {
      message =
        typeof kind !== "string"
          ? `The ${spec.label} has no ${tag}, which must be one of ${kinds}.`
          : `Board has no renderer for the ${spec.label} kind ${JSON.stringify(kind)}, it knows ${kinds}.`;
      causes = [`Board renders one ${spec.label} per ${tag}, and it has no renderer for this one.`];
    } else {
      for (const field of variant.fields) {
        const v = value[field.name];
        if (v === undefined) {
          if (field.optional) continue;
          message = `A ${JSON.stringify(kind)} ${spec.label} needs ${typePhrase[field.type]} ${JSON.stringify(field.name)}, which is missing.`;
          break;
        }
        if (!hasType(v, field.type)) {
          message = `A ${JSON.stringify(kind)} ${spec.label}'s ${JSON.stringify(field.name)} must be ${typePhrase[field.type]}, got ${describeValue(v)}.`;
          break;
        }
      }
    }
  }
  if (message === null) return null;
  const expected = spec.variants
    .map(
      (v) =>
        `{${spec.discriminant}: ${JSON.stringify(v.kind)}${v.fields.map((f) => `, ${f.name}${f.optional ? "?" : ""}: ${f.type}`).join("")}}`,
    )
    .join("\n");
  return { message, expected, causes, received: elideMiddle(compactText(value)) };
}

interface Scan {
  stripped: string;
  openString: boolean;
  innermost: "{" | "[" | null;
}

function scanJson(text: string): Scan {
  let stripped = "";
  let inString = false;
  let escaped = false;
  const stack: ("{" | "[")[] = [];
  for (const ch of text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (ch === "\\") escaped = true;
      else if (ch === '"') {
        inString = false;
        stripped += ch;
      }
      continue;
    }
    stripped += ch;
    if (ch === '"') inString = true;
    else if (ch === "{" || ch === "[") stack.push(ch);
    else if (ch === "}" || ch === "]") stack.pop();
  }
  return { stripped, openString: inString, innermost: stack.at(-1) ?? null };
}

function syntaxHint(stripped: string): string | null {
  if (/,\s*[}\]]/.test(stripped)) return "There is a comma just before a closing brace or bracket, JSON allows no trailing comma.";
  if (/[{,]\s*[A-Za-z_$][\w$]*\s*:/.test(stripped)) return "A key is missing its double quotes, JSON keys are always quoted strings.";
  if (/[‘’“”]/.test(stripped)) return "The text contains curly quotes, JSON only accepts straight double quotes.";
  if (stripped.includes("'")) return "The text contains single quotes, JSON only accepts double quotes.";
  return null;
}

const fallbackHint = "Check for a trailing comma or a missing quote.";
const bracketWord = (b: "{" | "[") => (b === "{" ? "brace" : "bracket");

export function jsonFailureHint(text: string): string {
  const scan = scanJson(text);
  const hint = syntaxHint(scan.stripped);
  if (hint !== null) return hint;
  if (scan.openString) return "A string is left open, one of the double quotes has no partner.";
  if (scan.innermost !== null)
    return `A ${bracketWord(scan.innermost)} is left open, add the matching ${scan.innermost === "{" ? "}" : "]"}.`;
  return fallbackHint;
}

export function prettyJsonOrFailure(text: string): Result<string, ContentFailureReport> {
  try {
    return ok(JSON.stringify(JSON.parse(text), null, 2));
  } catch (error) {
    const scan = scanJson(text);
    const causes: string[] = [];
    if (scan.openString) causes.push("The write looks truncated: a string is still open at the end of the document.");
    else if (scan.innermost !== null)
      causes.push(`The write looks truncated: a ${bracketWord(scan.innermost)} is still open at the end of the document.`);
    const hint = syntaxHint(scan.stripped);
    if (hint !== null) causes.push(hint);
    return err({
      message: error instanceof Error ? error.message : String(error),
      expected: "a JSON document",
      causes: causes.length > 0 ? causes : [fallbackHint],
      received: elideMiddle(text),
    });
  }
}

export function failureReportText(failure: ContentFailureReport): string {
  let text = `${failure.message}\n\nExpected:\n${failure.expected}\n`;
  for (const cause of failure.causes) text += `\n- ${cause}`;
  text += `\n\nReceived:\n${failure.received.text}`;
  if (failure.received.elided > 0) text += `\n(${failure.received.elided} characters dropped from the middle)`;
  return text;
}
