// The usage cell of job and run lists, in the operator's chosen unit.
import { hasBooleans, hasNumbers, isObject } from "../../bridge/guards";
import type { DispatchJob } from "../../daemons/dispatch-types";
import { formatCount, formatDuration } from "../../utils/format";

export type UsageUnit = "cost" | "tokens" | "turns" | "time";
export const usageUnits: readonly UsageUnit[] = ["cost", "tokens", "turns", "time"];
export const usageUnitTitles: Readonly<Record<UsageUnit, string>> = { cost: "Cost", tokens: "Tokens", turns: "Turns", time: "Time" };
export const usageUnitNouns: Readonly<Record<UsageUnit, string>> = {
  cost: "cost",
  tokens: "fresh tokens",
  turns: "turns",
  time: "worker time",
};

export function usageUnitFrom(value: unknown): UsageUnit {
  return usageUnits.includes(value as UsageUnit) ? (value as UsageUnit) : "cost";
}

export interface TokenCounts {
  input: number;
  output: number;
  cacheCreation: number;
  cacheRead: number;
}

export interface UsageSummary {
  costUsd: number | null;
  costEstimated: boolean;
  tokens: TokenCounts | null;
  turns: { count: number; partial: boolean; missingSteps: number; workerSteps: number } | null;
  toolCalls: number | null;
  workerMs: number | null;
  gateMs: number | null;
}

/** Cache reads are shown but not counted: they cost little and say little about the work. */
export const freshTokens = (t: TokenCounts): number => t.input + t.output + t.cacheCreation;

export function jobDurationMs(job: DispatchJob, now: number = Date.now()): number | null {
  if (typeof job.durationMs === "number") return job.durationMs;
  const started = typeof job.startedAt === "string" ? Date.parse(job.startedAt) : Number.NaN;
  if (job.status === "running" && !Number.isNaN(started)) return Math.max(0, now - started);
  return null;
}

const numberOr = (v: unknown): number => (typeof v === "number" ? v : 0);

export function jobUsageSummary(job: DispatchJob, now: number = Date.now()): UsageSummary {
  const usage = isObject(job.usage) ? job.usage : null;
  const costUsd = usage && typeof usage.totalCostUsd === "number" ? usage.totalCostUsd : null;
  const toolMix = isObject(job.toolMix) ? job.toolMix : null;
  return {
    costUsd,
    costEstimated: (typeof job.costSource === "string" && job.costSource !== "reported") || (job.status === "running" && costUsd !== null),
    tokens: usage
      ? {
          input: numberOr(usage.inputTokens),
          output: numberOr(usage.outputTokens),
          cacheCreation: numberOr(usage.cacheCreationTokens),
          cacheRead: numberOr(usage.cacheReadTokens),
        }
      : null,
    turns: typeof job.numTurns === "number" ? { count: job.numTurns, partial: false, missingSteps: 0, workerSteps: 1 } : null,
    toolCalls: toolMix ? Object.values(toolMix).reduce<number>((sum, n) => sum + numberOr(n), 0) : null,
    workerMs: jobDurationMs(job, now),
    gateMs: null,
  };
}

interface RunUsage {
  workerSteps: number;
  tokenSteps: number;
  inputTokens: number;
  outputTokens: number;
  cacheCreationTokens: number;
  cacheReadTokens: number;
  turnSteps: number;
  numTurns: number;
  toolCalls: number;
  workerMs: number;
  gateMs: number;
  costEstimated: boolean;
}

function runUsageOf(value: unknown): RunUsage | null {
  const ok =
    hasNumbers(
      value,
      "workerSteps",
      "tokenSteps",
      "inputTokens",
      "outputTokens",
      "cacheCreationTokens",
      "cacheReadTokens",
      "turnSteps",
      "numTurns",
      "toolCalls",
      "workerMs",
      "gateMs",
    ) && hasBooleans(value, "costEstimated");
  return ok ? (value as unknown as RunUsage) : null;
}

export function runUsageSummary(run: { costUsd?: unknown; usage?: unknown }): UsageSummary {
  const usage = runUsageOf(run.usage);
  const worked = usage !== null && usage.workerSteps > 0;
  return {
    costUsd: typeof run.costUsd === "number" ? run.costUsd : null,
    costEstimated: usage?.costEstimated ?? false,
    tokens:
      usage && usage.tokenSteps > 0
        ? { input: usage.inputTokens, output: usage.outputTokens, cacheCreation: usage.cacheCreationTokens, cacheRead: usage.cacheReadTokens }
        : null,
    turns:
      usage && usage.turnSteps > 0
        ? {
            count: usage.numTurns,
            partial: usage.turnSteps < usage.workerSteps,
            missingSteps: usage.workerSteps - usage.turnSteps,
            workerSteps: usage.workerSteps,
          }
        : null,
    toolCalls: worked ? usage.toolCalls : null,
    workerMs: worked ? usage.workerMs : null,
    gateMs: usage && usage.gateMs > 0 ? usage.gateMs : null,
  };
}

export function usageSortValue(summary: UsageSummary, unit: UsageUnit): number | null {
  switch (unit) {
    case "cost":
      return summary.costUsd;
    case "tokens":
      return summary.tokens ? freshTokens(summary.tokens) : null;
    case "turns":
      return summary.turns?.count ?? null;
    case "time":
      return summary.workerMs;
  }
}

const missing = "—";

export function usageSummaryText(summary: UsageSummary, unit: UsageUnit, { costDigits = 2 } = {}): { text: string; hover: string } {
  const { costUsd, tokens, turns } = summary;
  const cost = costUsd === null ? null : `$${costUsd.toFixed(costDigits)}`;
  const turnsText = turns === null ? missing : `${turns.partial ? "≥" : ""}${turns.count}`;
  const text = {
    cost: cost === null ? missing : `${summary.costEstimated ? "~" : ""}${cost}`,
    tokens: tokens === null ? missing : formatCount(freshTokens(tokens)),
    turns: turnsText,
    time: formatDuration(summary.workerMs),
  }[unit];
  const hover = [
    cost === null ? `Cost ${missing}` : `Cost ${cost}${summary.costEstimated ? " (estimated)" : ""}`,
    tokens === null
      ? `Tokens ${missing}`
      : `Tokens ${formatCount(freshTokens(tokens))} fresh (${formatCount(tokens.input)} in · ${formatCount(tokens.output)} out · ${formatCount(tokens.cacheCreation)} cache write) · ${formatCount(tokens.cacheRead)} cache read`,
    `Turns ${turnsText}` +
      (turns?.partial ? ` (${turns.missingSteps} of ${turns.workerSteps} worker steps reported none)` : "") +
      (summary.toolCalls !== null ? ` · ${summary.toolCalls} tool calls` : ""),
    summary.workerMs === null
      ? `Time ${missing}`
      : `Time ${formatDuration(summary.workerMs)} worker${summary.gateMs !== null ? ` · ${formatDuration(summary.gateMs)} parked at gates` : ""}`,
  ].join("\n");
  return { text, hover };
}
