// A daemon's answer read as a stream, so the limit holds before the whole
// body is in memory.
import { daemonAnswerLimit, textSize } from "../utils/input-limits";

export class AnswerTooLargeError extends Error {
  override name = "AnswerTooLargeError";
}

export async function readAnswerText(response: Response, limit = daemonAnswerLimit): Promise<string> {
  const tooLarge = () => new AnswerTooLargeError(`the answer is over ${textSize(limit)}`);
  const declared = Number(response.headers.get("content-length") ?? "");
  if (declared > limit) {
    await response.body?.cancel().catch(() => undefined);
    throw tooLarge();
  }
  if (!response.body) return "";
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  const parts: string[] = [];
  let size = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.byteLength;
      if (size > limit) throw tooLarge();
      parts.push(decoder.decode(value, { stream: true }));
    }
    parts.push(decoder.decode());
    return parts.join("");
  } finally {
    // Stops the transfer when the limit cut it short.
    reader.cancel().catch(() => undefined);
  }
}
