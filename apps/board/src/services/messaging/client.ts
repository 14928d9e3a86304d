// The messaging program's client.
import { parseLastJsonLine } from "../../bridge/report";
import { decodeCliReport, decodeCliReportArray } from "../../cli/report";
import { failWith, mapResult, type Result } from "../../bridge/result";
import { isArrayOf } from "../../bridge/guards";
import { refuseOperands } from "../../cli/operands";
import { argumentTooLong, inArgumentRuns } from "../argument-limit";
import { cliRunner, exitFailureText } from "../runner";
import { flagWhenGiven } from "../stdout-report";
import { hasMessageId, isAckManyResult, isMessage, readableMessage, type AckManyResult, type Message } from "./message";

const app = "messaging";
const run = (args: readonly string[]) => cliRunner().runCli(app, args);

export interface MessagingListFilter {
  status?: string;
  sourceApp?: string;
  targetKind?: string;
  limit?: number;
}

export async function messagingList(filter: MessagingListFilter = {}): Promise<Result<Message[]>> {
  const refused = refuseOperands({ "source app": filter.sourceApp });
  if (refused) return refused;
  const args = [
    "list",
    ...flagWhenGiven("--status", filter.status),
    ...flagWhenGiven("--source-app", filter.sourceApp),
    ...flagWhenGiven("--target-kind", filter.targetKind),
    ...(filter.limit === undefined ? [] : ["--limit", String(filter.limit)]),
  ];
  return mapResult(
    await cliRunner().runCliChecked(app, args, (v): v is Message[] => isArrayOf(v, isMessage), "messaging list"),
    (list) => list.map(readableMessage),
  );
}

export async function messagingFindBySourceRef(query: { sourceApp: string; sourceRef: unknown }): Promise<Result<Message[]>> {
  const refused = refuseOperands({ "source app": query.sourceApp });
  if (refused) return refused;
  const result = await run(["find-by-source-ref", "--source-app", query.sourceApp, "--source-ref", JSON.stringify(query.sourceRef) ?? "null"]);
  if (result.code !== 0) return failWith(exitFailureText("messaging find-by-source-ref", result));
  return decodeCliReportArray(result, hasMessageId, "messaging find-by-source-ref");
}

export async function messagingAck(id: string, response?: unknown): Promise<Result<Message[]>> {
  const refused = refuseOperands({ "message id": id });
  if (refused) return refused;
  const responseText = response === undefined ? undefined : (JSON.stringify(response) ?? "null");
  const tooLong = responseText === undefined ? null : argumentTooLong("The response", responseText);
  if (tooLong !== null) return failWith(tooLong);
  const args = ["ack", id, ...(responseText === undefined ? [] : ["--response", responseText])];
  const result = await run(args);
  if (result.code !== 0) return failWith(exitFailureText("messaging ack", result));
  return decodeCliReportArray(result, hasMessageId, "messaging ack");
}

/** Acknowledges the ids, as many runs as the argument limit needs, their counts added up. */
export async function messagingAckMany(ids: readonly string[]): Promise<Result<AckManyResult>> {
  const refused = refuseOperands({}, { "message id": ids });
  if (refused) return refused;
  const none: AckManyResult = { acknowledged: 0, alreadyTerminal: 0, notFound: 0 };
  return inArgumentRuns("A message id", ids, none, async (some) => {
    const result = await run(["ack", "--ids", some.join(",")]);
    if (result.code !== 0) return failWith(exitFailureText("messaging ack", result));
    return decodeCliReport(result, isAckManyResult, "messaging ack");
  }, (sum, next) => ({ acknowledged: sum.acknowledged + next.acknowledged, alreadyTerminal: sum.alreadyTerminal + next.alreadyTerminal, notFound: sum.notFound + next.notFound }));
}

async function transition(verb: "mark-delivered" | "expire", id: string): Promise<Result<unknown>> {
  const refused = refuseOperands({ "message id": id });
  if (refused) return refused;
  const result = await run([verb, id]);
  if (result.code !== 0) return failWith(exitFailureText(`messaging ${verb}`, result));
  return parseLastJsonLine(result.stdout);
}

export const messagingMarkDelivered = (id: string): Promise<Result<unknown>> => transition("mark-delivered", id);
export const messagingExpire = (id: string): Promise<Result<unknown>> => transition("expire", id);
