// The board's dispatch client and the operations the views call.
import { hasBooleans, isObject } from "../bridge/guards";
import { failWith, mapResult, ok, type Result } from "../bridge/result";
import { noteDaemonAnswered } from "./answering";
import { createDispatchHttpClient, type DispatchHttpClient } from "./dispatch-client";
import { isDispatchHealth, readableJob, type DispatchHealth, type DispatchJob, type EnqueueOptions } from "./dispatch-types";
import { daemonBaseUrl } from "./ports";
import { currentDaemonToken } from "./token";

let instance: DispatchHttpClient | null = null;

// Made on first use, after the ports were loaded at boot.
export function dispatchClient(): DispatchHttpClient {
  instance ??= createDispatchHttpClient({
    endpoint: daemonBaseUrl("dispatch"),
    token: () => currentDaemonToken() ?? "",
    onAnswer: (answered, request) => noteDaemonAnswered("dispatch", answered, request),
  });
  return instance;
}

export async function dispatchJobStatus(id: string): Promise<Result<DispatchJob>> {
  return mapResult(await dispatchClient().status(id), readableJob);
}

export async function dispatchHealth(): Promise<Result<DispatchHealth>> {
  const answer = await dispatchClient().health();
  if (!answer.ok) return answer;
  return isDispatchHealth(answer.value) ? ok(answer.value) : failWith("dispatch health printed an unrecognised report");
}

export async function dispatchList(
  statuses: readonly string[],
  caller?: string,
  limit?: number,
  contextId?: string,
): Promise<Result<DispatchJob[]>> {
  const list = await dispatchClient().list({
    statuses,
    ...(caller !== undefined ? { caller } : {}),
    ...(limit !== undefined ? { limit } : {}),
    ...(contextId !== undefined ? { contextId } : {}),
  });
  return mapResult(list, (jobs) => jobs.map(readableJob));
}

export async function dispatchEnqueue(payload: unknown, options: EnqueueOptions = {}): Promise<Result<string>> {
  const answer = await dispatchClient().enqueue(payload, { ...options, caller: options.caller ?? "board" });
  return answer.ok ? ok(answer.value.jobId) : answer;
}

export async function dispatchCancel(
  id: string,
): Promise<Result<{ id: string; status: string; alreadyTerminal?: boolean }>> {
  const answer = await dispatchClient().cancel(id);
  if (!answer.ok) return answer;
  const v = answer.value;
  if (isObject(v) && v.alreadyTerminal !== undefined && !hasBooleans(v, "alreadyTerminal"))
    return failWith("dispatch cancel printed an unrecognised report");
  return ok(v as { id: string; status: string; alreadyTerminal?: boolean });
}

export function dispatchForce(id: string) {
  return dispatchClient().force(id);
}

export function dispatchOverrideConflict(id: string) {
  return dispatchClient().overrideConflict(id);
}

export function isDispatchUnreachable(error: unknown): boolean {
  return error instanceof Error && error.message.includes("could not reach ");
}

export function dispatchErrorText(error: unknown): string {
  if (isDispatchUnreachable(error)) return "the dispatch daemon is not running";
  return error instanceof Error ? error.message : String(error);
}
