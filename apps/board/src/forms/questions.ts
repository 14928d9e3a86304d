// Questions and picks: the pure functions the gate panel, the parked-question
// panel and the worker-question strip share.
import { isPlainObject } from "./schema-rules";

export interface AckQuestionOption {
  label: string;
  description?: string;
  recommended?: boolean;
}

export interface AckQuestion {
  header?: string;
  question: string;
  multiSelect?: boolean;
  options: AckQuestionOption[];
}

/** One entry per question: the picked option positions. */
export type Picks = readonly (readonly number[] | undefined)[];

export interface AnswerRow {
  question: string;
  header?: string;
  selected: string[];
}

const isQuestionSet = (entry: unknown): entry is { kind: "questions"; questions: unknown[] } =>
  isPlainObject(entry) && entry.kind === "questions" && Array.isArray(entry.questions);

const optionsOf = (q: AckQuestion): AckQuestionOption[] => (Array.isArray(q.options) ? q.options : []);

function readOption(entry: unknown): AckQuestionOption {
  if (!isPlainObject(entry)) return { label: "" };
  return {
    label: typeof entry.label === "string" ? entry.label : "",
    ...(typeof entry.description === "string" ? { description: entry.description } : {}),
    ...(entry.recommended === true ? { recommended: true } : {}),
  };
}

function readQuestion(entry: unknown): AckQuestion {
  if (!isPlainObject(entry)) return { question: "", options: [] };
  return {
    ...(typeof entry.header === "string" ? { header: entry.header } : {}),
    question: typeof entry.question === "string" ? entry.question : "",
    ...(entry.multiSelect === true ? { multiSelect: true } : {}),
    options: Array.isArray(entry.options) ? entry.options.map(readOption) : [],
  };
}

/**
 * Questions another program sent, safe to render. Picks address questions and
 * options by position, so a malformed entry keeps its place (as an empty
 * question or option) instead of being dropped.
 */
export function readQuestions(list: unknown): AckQuestion[] {
  return Array.isArray(list) ? list.map(readQuestion) : [];
}

export function questionsOfArtifacts(artifacts: unknown): AckQuestion[] {
  if (!Array.isArray(artifacts)) return [];
  return artifacts.filter(isQuestionSet).flatMap((set) => readQuestions(set.questions));
}

export function nonQuestionArtifacts(artifacts: unknown): unknown[] {
  if (!Array.isArray(artifacts)) return [];
  return artifacts.filter((entry) => !isQuestionSet(entry));
}

/** The valid picks of one question, in pick order. */
export function validPicks(question: AckQuestion, picks: Picks, index: number): number[] {
  const entry = picks[index];
  if (!Array.isArray(entry)) return [];
  const count = optionsOf(question).length;
  return entry.filter((p) => Number.isInteger(p) && p >= 0 && p < count);
}

const nameOf = (q: AckQuestion) => q.header ?? q.question;
const labelsOf = (q: AckQuestion, positions: number[]) => positions.map((p) => optionsOf(q)[p]?.label ?? "");

export function picksSummary(questions: readonly AckQuestion[], picks: Picks): string {
  const lines: string[] = [];
  questions.forEach((q, i) => {
    const valid = validPicks(q, picks, i);
    if (valid.length > 0) lines.push(`**${nameOf(q)}**: ${labelsOf(q, valid).join(", ")}`);
  });
  return lines.join("\n\n");
}

export function picksToAnswers(questions: readonly AckQuestion[], picks: Picks): AnswerRow[] {
  const rows: AnswerRow[] = [];
  questions.forEach((q, i) => {
    const valid = validPicks(q, picks, i);
    if (valid.length === 0) return;
    rows.push({ question: q.question, ...(q.header !== undefined ? { header: q.header } : {}), selected: labelsOf(q, valid) });
  });
  return rows;
}

export function unansweredQuestions(questions: readonly AckQuestion[], picks: Picks): number[] {
  return questions.flatMap((q, i) => (validPicks(q, picks, i).length === 0 ? [i] : []));
}

export function fillRecommendedPicks(questions: readonly AckQuestion[], picks: Picks): number[][] {
  return questions.map((q, i) => {
    const valid = validPicks(q, picks, i);
    if (valid.length > 0) return valid;
    return optionsOf(q).flatMap((o, p) => (o.recommended === true ? [p] : []));
  });
}

export function hasRecommendedOption(questions: readonly AckQuestion[]): boolean {
  return questions.some((q) => optionsOf(q).some((o) => o.recommended === true));
}

export function hasAnyPick(questions: readonly AckQuestion[], picks: Picks): boolean {
  return questions.some((q, i) => validPicks(q, picks, i).length > 0);
}

export function spendGuardFirstOptionPicked(questions: readonly AckQuestion[], picks: Picks): boolean {
  return questions.some((q, i) => q.header === "Spend guard" && validPicks(q, picks, i)[0] === 0);
}

export function joinNotes(a: string, b: string): string {
  return [a.trim(), b.trim()].filter((t) => t !== "").join("\n\n");
}

/** Multi-choice toggle: removed when present, else added, kept ascending. */
export function togglePick(entry: readonly number[], position: number): number[] {
  return entry.includes(position) ? entry.filter((p) => p !== position) : [...entry, position].sort((a, b) => a - b);
}

/** The whole picks array with one entry per question. */
export function picksWith(questions: readonly AckQuestion[], picks: Picks, index: number, entry: number[]): number[][] {
  return questions.map((_, i) => (i === index ? entry : [...(picks[i] ?? [])]));
}
