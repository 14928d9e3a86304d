// The setup protocol of the shipped tool as the wizard reads it: the question
// catalog, the answers the operator gives, and the report setup prints.
import { hasBooleans, hasNumbers, hasStrings, isArrayOf, isObject } from "../../bridge/guards";
import { parseLastJsonLine, unrecognisedReportText } from "../../bridge/report";
import { err, failWith, ok, type Result } from "../../bridge/result";

interface QuestionBase {
  id: string;
  group: string;
  label: string;
  prompt: string;
  reason: string;
  available: boolean;
  hint?: string;
  askedWhen?: { id: string; equals: string };
}

export interface ChooseOption {
  value: string;
  label: string;
  hint?: string;
}

export type ConfirmQuestion = QuestionBase & { kind: "confirm"; default: boolean };
export type ChooseQuestion = QuestionBase & { kind: "choose"; options: ChooseOption[]; default: string };
export type TextQuestion = QuestionBase & { kind: "text"; input: "url" | "secret"; default: string };
export type SetupQuestion = ConfirmQuestion | ChooseQuestion | TextQuestion;

export interface SetupQuestions {
  kind: "setup-questions";
  version: 1;
  questions: SetupQuestion[];
}

export interface NextAction {
  id: string;
  label: string;
  command: string;
}

export interface ReportItem {
  id: string;
  outcome: string;
  detail?: string;
  command?: string;
  answer?: boolean | string;
  action?: NextAction;
}

export interface DeferredItem {
  what: string;
  how: string;
}

export interface SetupReport {
  kind: "setup-report";
  version: 1;
  items: ReportItem[];
  deferred: DeferredItem[];
}

export type Answer = boolean | string;
export type Answers = Record<string, Answer>;

const questionKinds = ["confirm", "choose", "text"] as const;

const optionalString = (v: Record<string, unknown>, key: string) => v[key] === undefined || typeof v[key] === "string";

function isChooseOption(v: unknown): v is ChooseOption {
  return isObject(v) && hasStrings(v, "value", "label") && optionalString(v, "hint");
}

function isAskedWhen(v: unknown): boolean {
  return v === undefined || hasStrings(v, "id", "equals");
}

export function isSetupQuestion(v: unknown): v is SetupQuestion {
  if (!isObject(v) || !hasStrings(v, "id", "group", "label", "prompt", "reason", "kind")) return false;
  if (!hasBooleans(v, "available") || !optionalString(v, "hint") || !isAskedWhen(v.askedWhen)) return false;
  switch (v.kind) {
    case "confirm":
      return typeof v.default === "boolean";
    case "choose":
      return typeof v.default === "string" && isArrayOf(v.options, isChooseOption);
    case "text":
      return typeof v.default === "string" && (v.input === "url" || v.input === "secret");
    default:
      return false;
  }
}

export function isSetupQuestions(v: unknown): v is SetupQuestions {
  return (
    isObject(v) && v.kind === "setup-questions" && v.version === 1 && isArrayOf(v.questions, isSetupQuestion)
  );
}

function isNextAction(v: unknown): v is NextAction {
  return hasStrings(v, "id", "label", "command");
}

function isReportItem(v: unknown): v is ReportItem {
  if (!isObject(v) || !hasStrings(v, "id", "outcome")) return false;
  if (!optionalString(v, "detail") || !optionalString(v, "command")) return false;
  if (v.answer !== undefined && typeof v.answer !== "boolean" && typeof v.answer !== "string") return false;
  return v.action === undefined || isNextAction(v.action);
}

function isDeferredItem(v: unknown): v is DeferredItem {
  return hasStrings(v, "what", "how");
}

export function isSetupReport(v: unknown): v is SetupReport {
  return (
    isObject(v) &&
    v.kind === "setup-report" &&
    hasNumbers(v, "version") &&
    v.version === 1 &&
    isArrayOf(v.items, isReportItem) &&
    isArrayOf(v.deferred, isDeferredItem)
  );
}

export function parseSetupQuestions(text: string): Result<SetupQuestions> {
  const parsed = parseLastJsonLine(text);
  if (!parsed.ok) return failWith(`orlim setup --questions printed no usable output: ${parsed.error.message}`);
  const value = parsed.value;
  if (isObject(value) && Array.isArray(value.questions)) {
    const strange = value.questions.find(
      (q): q is Record<string, unknown> => isObject(q) && !(questionKinds as readonly unknown[]).includes(q.kind),
    );
    if (strange)
      return failWith(
        `orlim setup asks a question this version of Orlim cannot show: ${String(strange.id)} (kind ${String(strange.kind)})`,
      );
  }
  if (!isSetupQuestions(value)) return err(new Error(unrecognisedReportText("orlim setup --questions")));
  return ok(value);
}

export function parseSetupReport(text: string | null): Result<SetupReport> {
  if (text === null) return failWith("orlim setup printed no report");
  const parsed = parseLastJsonLine(text);
  if (!parsed.ok) return failWith(`orlim setup printed no usable report: ${parsed.error.message}`);
  if (!isSetupReport(parsed.value)) return err(new Error(unrecognisedReportText("orlim setup --report-json")));
  return ok(parsed.value);
}

/**
 * Whether the question is asked under the current answers. A chain of
 * `askedWhen` references that comes back to a question already on it is
 * never asked, so a looping catalog cannot recurse without end.
 */
export function isAsked(catalog: SetupQuestions, question: SetupQuestion, answers: Answers): boolean {
  const seen = new Set<string>();
  let current: SetupQuestion = question;
  for (;;) {
    const when = current.askedWhen;
    if (when === undefined) return true;
    if (seen.has(current.id)) return false;
    seen.add(current.id);
    const parent = catalog.questions.find((q) => q.id === when.id);
    if (parent === undefined || answers[when.id] !== when.equals) return false;
    current = parent;
  }
}

export function defaultAnswers(catalog: SetupQuestions): Answers {
  const answers: Answers = {};
  for (const q of catalog.questions) answers[q.id] = q.kind === "confirm" ? q.available && q.default : q.default;
  return answers;
}

export function submittedAnswers(catalog: SetupQuestions, answers: Answers): Answers {
  const out: Answers = {};
  for (const q of catalog.questions) {
    if (!isAsked(catalog, q, answers)) continue;
    const answer = answers[q.id];
    if (q.kind === "confirm") out[q.id] = q.available && answer === true;
    else if (q.kind === "choose")
      out[q.id] = q.available && q.options.some((o) => o.value === answer) ? (answer as string) : q.default;
    else out[q.id] = typeof answer === "string" ? answer : q.default;
  }
  return out;
}

/** Asked text questions with a blank answer, available or not: the run waits for them. */
export function missingTextAnswers(catalog: SetupQuestions, answers: Answers): string[] {
  return catalog.questions
    .filter((q) => q.kind === "text" && isAsked(catalog, q, answers))
    .filter((q) => {
      const answer = answers[q.id];
      return typeof answer !== "string" || answer.trim() === "";
    })
    .map((q) => q.id);
}

export function questionLabel(catalog: SetupQuestions, id: string): string {
  return catalog.questions.find((q) => q.id === id)?.label ?? id;
}

/** The asked questions grouped by `group`, groups in the order they first occur. */
export function askedGroups(catalog: SetupQuestions, answers: Answers): { group: string; questions: SetupQuestion[] }[] {
  const groups: { group: string; questions: SetupQuestion[] }[] = [];
  for (const q of catalog.questions) {
    if (!isAsked(catalog, q, answers)) continue;
    let entry = groups.find((g) => g.group === q.group);
    if (!entry) groups.push((entry = { group: q.group, questions: [] }));
    entry.questions.push(q);
  }
  return groups;
}

export const problemOutcomeText: Readonly<Record<string, string>> = {
  failed: "did not install",
  unauthorized: "needs sudo, and setup had no way to authenticate it",
  unsupported: "has no supported install route on this machine",
};

export const isProblem = (item: ReportItem) => Object.hasOwn(problemOutcomeText, item.outcome);

// A component that cannot be installed on this machine is not something setup
// failed to do: it is shown beside the real problems but never fails a run.
const notApplicableOutcomes: readonly string[] = ["unsupported"];

export interface ProblemLine {
  item: ReportItem;
  label: string;
  text: string;
  /** False for a component that has no install route here. */
  applies: boolean;
}

/**
 * How a finished setup run stands, read from its report. The results card
 * shows this reading and the upgrade screen acts on it, so the two never
 * disagree: a run failed only when its report is unreadable or names a
 * component that applies here and was not installed.
 */
export interface SetupReading {
  heading: string;
  /** Why the report could not be read, or null. */
  unread: string | null;
  problems: ProblemLine[];
  failed: boolean;
}

export function readSetupReport(catalog: SetupQuestions, report: Result<SetupReport>): SetupReading {
  if (!report.ok) return { heading: resultsHeading(report), unread: report.error.message, problems: [], failed: true };
  const problems = report.value.items.filter(isProblem).map((item) => ({
    item,
    label: questionLabel(catalog, item.id),
    text: item.detail ?? problemOutcomeText[item.outcome] ?? item.outcome,
    applies: !notApplicableOutcomes.includes(item.outcome),
  }));
  return { heading: resultsHeading(report), unread: null, problems, failed: problems.some((p) => p.applies) };
}

export function resultsHeading(report: Result<SetupReport>): string {
  if (!report.ok) return "Setup finished, but did not say what it did";
  return report.value.items.some(isProblem) ? "Setup finished with problems" : "Orlim is set up";
}

/** The non-blank answers of the asked secret questions. */
export function secretAnswers(catalog: SetupQuestions, answers: Answers): string[] {
  return catalog.questions
    .filter((q) => q.kind === "text" && q.input === "secret" && isAsked(catalog, q, answers))
    .map((q) => answers[q.id])
    .filter((a): a is string => typeof a === "string" && a.trim() !== "");
}

/** A log line with every secret answer in it masked: the tool may echo what it was given. */
export function maskSecrets(line: string, secrets: readonly string[]): string {
  return secrets.reduce((text, secret) => text.split(secret).join("••••••"), line);
}
