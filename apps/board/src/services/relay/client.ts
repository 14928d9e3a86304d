// The relay program: a worker's open questions, their answers, and written
// instructions to a running job.
import { hasStrings, hasStringsOrNull, isArrayOf, type Guard } from "../../bridge/guards";
import { failWith, ok, type Result } from "../../bridge/result";
import { refuseOperands } from "../../cli/operands";
import { argumentTooLong } from "../argument-limit";
import { cliRunner, stderrOf } from "../runner";

const app = "relay";

export interface RelayQuestion {
  id: string;
  jobId: string;
  status: string;
  expiresAt: string;
  askedAt: string;
  contract?: "bare" | "sequence" | string;
  // Multiple-choice questions; the forms layer reads them.
  questions: unknown[];
  [member: string]: unknown;
}

export interface RelayMessage {
  id: string;
  jobId: string;
  kind: string;
  body: string;
  status: string;
  createdAt: string;
  deliveredAt: string | null;
  forwardedToJobId: string | null;
  [member: string]: unknown;
}

export const isRelayQuestion: Guard<RelayQuestion> = (v): v is RelayQuestion =>
  hasStrings(v, "id", "jobId", "status", "expiresAt", "askedAt") && Array.isArray(v.questions);

export const isRelayMessage: Guard<RelayMessage> = (v): v is RelayMessage =>
  hasStrings(v, "id", "jobId", "kind", "body", "status", "createdAt") && hasStringsOrNull(v, "deliveredAt", "forwardedToJobId");

const isQuestionList: Guard<RelayQuestion[]> = (v): v is RelayQuestion[] => isArrayOf(v, isRelayQuestion);
const isMessageList: Guard<RelayMessage[]> = (v): v is RelayMessage[] => isArrayOf(v, isRelayMessage);


export async function fetchOpenQuestions(jobId: string): Promise<Result<RelayQuestion[]>> {
  const refused = refuseOperands({ "job id": jobId });
  if (refused) return refused;
  return cliRunner().runCliChecked(app, ["questions", jobId, "--open"], isQuestionList, "relay questions");
}

export const answerMovedOnText = "That question is no longer open; the worker has already moved on.";

export async function answerRelayQuestion(id: string, picks: readonly (readonly number[])[]): Promise<Result<void>> {
  const refused = refuseOperands({ "question id": id });
  if (refused) return refused;
  const result = await cliRunner().runCli(app, ["answer", "--id", id, "--picks", JSON.stringify(picks)]);
  if (result.code === 0) return ok(undefined);
  if (result.code === 67) return failWith(answerMovedOnText);
  return failWith(`relay answer failed (exit ${result.code}): ${stderrOf(result)}`);
}

// "--body=<text>" keeps a body that begins with "-" a value: a separate
// element would be read as an option by the program's parser.
export async function sendWorkerMessage(jobId: string, body: string): Promise<Result<RelayMessage>> {
  const refused = refuseOperands({ "job id": jobId });
  if (refused) return refused;
  const tooLong = argumentTooLong("the message", body);
  if (tooLong !== null) return failWith(`relay send-message: ${tooLong}`);
  const args = ["send-message", "--job-id", jobId, "--kind", "instruction", `--body=${body}`];
  return cliRunner().runCliChecked(app, args, isRelayMessage, "relay send-message");
}

export async function readJobInbox(jobId: string): Promise<Result<RelayMessage[]>> {
  const refused = refuseOperands({ "job id": jobId });
  if (refused) return refused;
  return cliRunner().runCliChecked(app, ["inbox", jobId], isMessageList, "relay inbox");
}
