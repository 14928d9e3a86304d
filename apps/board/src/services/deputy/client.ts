// The deputy program's client.
import type { Guard } from "../../bridge/guards";
import { hasStrings, isObject } from "../../bridge/guards";
import { parseLastJsonLine } from "../../bridge/report";
import { decodeCliReport } from "../../cli/report";
import { failWith, ok, type Result } from "../../bridge/result";
import { refuseOperands, type Operands } from "../../cli/operands";
import { textsTooLong } from "../argument-limit";
import { cliRunner, stderrOrExitText } from "../runner";
import {
  isChatContext,
  isDeputyDecision,
  isDeputyInstance,
  isDeputyLedger,
  isDeputyStatus,
  type ChatContext,
  type DeputyDecision,
  type DeputyInstance,
  type DeputyLedger,
  type DeputyStatus,
} from "./records";

// The operator's free texts of a run, each checked against the argument limit.
type FreeTexts = Readonly<Record<string, string | undefined>>;

async function deputy<T>(args: string[], guard: Guard<T>, label: string, operands: Operands = {}, texts: FreeTexts = {}): Promise<Result<T>> {
  const refused = refuseOperands(operands);
  if (refused) return refused;
  const tooLong = textsTooLong(texts);
  if (tooLong !== null) return failWith(tooLong);
  const run = await cliRunner().runCli("deputy", args);
  if (run.code !== 0) return failWith(stderrOrExitText(label, run));
  return decodeCliReport(run, guard, label);
}

/** The running deputy, or null when there is none (exit 67). */
export async function deputyStatus(): Promise<Result<DeputyStatus | null>> {
  const run = await cliRunner().runCli("deputy", ["status"]);
  if (run.code === 67) return ok(null);
  if (run.code !== 0) return failWith(stderrOrExitText("deputy status", run));
  return decodeCliReport(run, isDeputyStatus, "deputy status");
}

export const deputyLedger = (instanceId: string, limit = 200): Promise<Result<DeputyLedger>> =>
  deputy(["ledger", instanceId, "--limit", String(limit)], isDeputyLedger, "deputy ledger", { "instance id": instanceId });

export const deputyDecision = (id: string): Promise<Result<DeputyDecision>> =>
  deputy(["decision", id], isDeputyDecision, "deputy decision", { "decision id": id });

export interface DeputyStartRequest {
  project: string;
  goal: string;
  contextId?: string;
  instructions: string;
  // Flags and values composed by the charter form, passed on in order.
  charterArgs: readonly string[];
}

export function deputyStart(request: DeputyStartRequest): Promise<Result<DeputyInstance>> {
  const args = ["start", "--project", request.project, "--goal", request.goal];
  if (request.contextId) args.push("--context", request.contextId);
  const instructions = request.instructions.trim() !== "" ? request.instructions : undefined;
  if (instructions !== undefined) args.push("--instructions", instructions);
  args.push(...request.charterArgs);
  return deputy(
    args,
    isDeputyInstance,
    "deputy start",
    { "project id": request.project, "context id": request.contextId },
    { "the goal": request.goal, "the instruction text": instructions },
  );
}

export function deputyEdit(
  instanceId: string,
  changes: { goal?: string; instructions?: string; charterArgs?: readonly string[]; reason?: string },
): Promise<Result<DeputyInstance>> {
  const args = ["edit", instanceId];
  if (changes.goal !== undefined) args.push("--goal", changes.goal);
  if (changes.instructions !== undefined) args.push("--instructions", changes.instructions);
  args.push(...(changes.charterArgs ?? []));
  if (changes.reason !== undefined) args.push("--reason", changes.reason);
  const { goal, instructions, reason } = changes;
  return deputy(args, isDeputyInstance, "deputy edit", { "instance id": instanceId }, { "the goal": goal, "the instruction text": instructions, "the reason": reason });
}

export type DeputyControl = "pause" | "resume" | "end";

export function deputyControl(kind: DeputyControl, instanceId: string, reason?: string): Promise<Result<DeputyInstance>> {
  const args: string[] = [kind, instanceId];
  // Resuming takes no reason.
  const given = kind !== "resume" && reason !== undefined && reason.trim() !== "" ? reason : undefined;
  if (given !== undefined) args.push("--reason", given);
  return deputy(args, isDeputyInstance, `deputy ${kind}`, { "instance id": instanceId }, { "the reason": given });
}

/** The held session's start payload and credential file; neither is ever quoted in an error. */
export async function deputyChatContext(): Promise<Result<ChatContext>> {
  const label = "deputy chat-context";
  const run = await cliRunner().runCli("deputy", ["chat-context"]);
  if (run.code !== 0) return failWith(stderrOrExitText(label, run));
  // The shared decoder quotes an unparseable line; this one holds a secret.
  if (!parseLastJsonLine(run.stdout).ok) return failWith(`${label} printed no usable output (exit ${run.code})`);
  return decodeCliReport(run, isChatContext, label);
}

export const deputyChatSay = (chatSessionId: string, text: string): Promise<Result<{ messageId: string; createdAt: string }>> =>
  deputy(
    ["chat-say", chatSessionId, "--text", text],
    (v): v is { messageId: string; createdAt: string } => hasStrings(v, "messageId", "createdAt"),
    "deputy chat-say",
    { "chat session id": chatSessionId },
    { "the message": text },
  );

export const deputyChatClose = (chatSessionId: string): Promise<Result<{ chatSessionId: string; revoked: true }>> =>
  deputy(
    ["chat-close", chatSessionId],
    (v): v is { chatSessionId: string; revoked: true } => hasStrings(v, "chatSessionId") && isObject(v) && v.revoked === true,
    "deputy chat-close",
    { "chat session id": chatSessionId },
  );
