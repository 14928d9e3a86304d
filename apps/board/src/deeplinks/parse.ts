// The orlim:// links the board opens: orlim://dispatch/job/<id> and
// orlim://sequence/run/<id>, and nothing else.
import { err, ok, type Result } from "../bridge/result";

export type DeepLinkView = "dispatch" | "sequence";

export interface DeepLinkTarget {
  view: DeepLinkView;
  intent: { kind: "row"; id: string };
}

export interface DeepLinkRejection {
  url: string;
  reason: string;
}

export const deepLinkRoutes: Readonly<Record<DeepLinkView, { segment: string }>> = {
  dispatch: { segment: "job" },
  sequence: { segment: "run" },
};

const idPattern = /^[A-Za-z0-9][A-Za-z0-9_-]*$/;

// String() throws on an object whose toString is not a function, as {"toString": false} from a payload.
function describeNonText(value: unknown): string {
  try {
    return String(value);
  } catch {
    return Object.prototype.toString.call(value);
  }
}

export function parseDeepLink(value: unknown): Result<DeepLinkTarget, DeepLinkRejection> {
  if (typeof value !== "string") return err({ url: describeNonText(value), reason: "the link is not text" });
  const refuse = (reason: string) => err({ url: value, reason });
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    return refuse("not a valid URL");
  }
  if (url.protocol.toLowerCase() !== "orlim:") return refuse("not a orlim:// link");
  if (value.includes("?") || value.includes("#")) return refuse("orlim:// links take no query or fragment");
  if (url.username !== "" || url.password !== "" || url.port !== "")
    return refuse("orlim:// links take no credentials or port");
  const host = url.host;
  if (host !== "dispatch" && host !== "sequence") return refuse(`board cannot open orlim://${url.hostname}/ links`);
  const { segment } = deepLinkRoutes[host];
  const [first = "", id, ...rest] = url.pathname.replace(/^\//, "").split("/");
  if (first !== segment) return refuse(`board cannot open orlim://${host}/${first} links`);
  if (id === undefined || id === "") return refuse(`missing ${segment} id`);
  if (rest.length > 0) return refuse(`orlim://${host}/${segment}/ takes one id, not a path`);
  if (!idPattern.test(id)) return refuse(`"${id}" is not a ${segment} id`);
  return ok({ view: host, intent: { kind: "row", id } });
}

// How a refused link is quoted back to the operator.
export function linkForDisplay(url: string): string {
  return url.length > 120 ? `${url.slice(0, 119)}…` : url;
}

export function rejectionText(rejection: DeepLinkRejection): string {
  return `Board cannot open that link: ${rejection.reason} (${linkForDisplay(rejection.url)})`;
}

/** One notice for links refused in a row: the one refused alone, or how many with the last of them. */
export function refusedLinksText(count: number, last: DeepLinkRejection): string {
  if (count <= 1) return rejectionText(last);
  return `Board cannot open ${count} links; the last: ${last.reason} (${linkForDisplay(last.url)})`;
}
