// Everything that leaves the machine is stripped of secrets and of the
// operator's paths first.

export interface TelemetryRoots {
  // The Orlim home and the user's home folder, without trailing slashes; empty when unknown.
  orlim: string;
  home: string;
}

export function truncateText(text: string, max: number): string {
  return text.length > max ? `${text.slice(0, max - 1)}…` : text;
}

const uuidPattern = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export function redactSecrets(text: string): string {
  return text
    .replace(/postgres(?:ql)?:\/\/\S*/gi, "<redacted:dsn>")
    .replace(/\bBearer\s+[A-Za-z0-9._~+/=-]+/gi, "<redacted:token>")
    .replace(/\b(?:sk-|ghp_|gho_|ghs_|github_pat_)[A-Za-z0-9_-]{8,}/g, "<redacted:token>")
    .replace(/[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}/g, "<redacted:email>")
    .replace(/[A-Za-z0-9_-]{32,}/g, (run) => (uuidPattern.test(run) ? run : "<redacted:token>"));
}

// A Windows path, or a slash that does not continue a word, a URL scheme or
// another slash; single blanks inside folder names stay part of the path.
const pathPattern =
  /[A-Za-z]:\\[^\s'"`,;()[\]]+|(?<![A-Za-z0-9_:/])\/[^\s'"`,;()[\]:]+(?: [^/\s'"`,;()[\]:][^\s'"`,;()[\]:]*\/[^\s'"`,;()[\]:]+)*/g;

const slashes = (path: string) => path.replaceAll("\\", "/");

export function scrubPath(path: string, roots: TelemetryRoots): string {
  if (path.startsWith("/$bunfs/")) return path;
  const candidate = slashes(path);
  let best: { root: string; label: "<orlim>" | "<home>" } | null = null;
  for (const [root, label] of [
    [slashes(roots.orlim), "<orlim>"],
    [slashes(roots.home), "<home>"],
  ] as const) {
    if (root === "" || (candidate !== root && !candidate.startsWith(`${root}/`))) continue;
    if (!best || root.length > best.root.length) best = { root, label };
  }
  if (!best) return candidate.startsWith("/") || /^[A-Za-z]:[\\/]/.test(path) ? "<path>" : path;
  const parts = candidate.slice(best.root.length).split("/").filter((p) => p !== "");
  if (parts.length === 0) return best.label;
  return best.label === "<orlim>" ? `<orlim>/${parts.join("/")}` : `<home>/${parts.at(-1)}`;
}

export function scrubPaths(text: string, roots: TelemetryRoots): string {
  return text.replace(pathPattern, (path) => scrubPath(path, roots));
}

export function cleanText(text: string, roots: TelemetryRoots): string {
  return truncateText(scrubPaths(redactSecrets(text), roots), 500);
}
