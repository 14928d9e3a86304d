import { err, errorMessage, ok, type Result } from "../bridge/result";

export interface ParsedDsn {
  publicKey: string;
  host: string;
  projectId: string;
  envelopeUrl: string;
}

const expected = "(expected https://<key>@<host>/<projectId>)";

export function parseDsn(text: string): Result<ParsedDsn, string> {
  const trimmed = text.trim();
  if (trimmed === "") return err("empty DSN");
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch (error) {
    return err(`not a URL: ${errorMessage(error)}`);
  }
  if (url.protocol !== "https:" && url.protocol !== "http:") return err(`unsupported protocol ${url.protocol}`);
  if (url.username === "") return err(`missing public key ${expected}`);
  const projectId = url.pathname.split("/").filter((s) => s !== "").at(-1);
  if (projectId === undefined) return err(`missing project id ${expected}`);
  return ok({
    publicKey: url.username,
    host: url.host,
    projectId,
    envelopeUrl: `${url.protocol}//${url.host}/api/${projectId}/envelope/`,
  });
}
