// Review text into segments: ordinary Markdown, findings blocks by tier, and repeats.

export type FindingTier = "blocking" | "should-fix" | "nit";

export type ReviewSegment =
  | { kind: "markdown"; text: string }
  | { kind: "findings"; findings: { tier: FindingTier; text: string }[]; notes: string[]; checks: string[] }
  | { kind: "repeat"; count: number; checks: string[] };

const bulletLine = /^(?:[-*+]|\d+[.)])[ \t]+(?=\S)/;
const continuationLine = /^[ \t]+\S/;
const fenceLine = /^[ \t]*(`{3,}|~{3,})/;

const classifiers: [RegExp, FindingTier | "check"][] = [
  [/^(?:\*\*|\()?\s*blocking\b/i, "blocking"],
  [/^(?:\*\*|\()?\s*should[- ]fix\b/i, "should-fix"],
  [/^(?:\*\*|\()?\s*nit\b/i, "nit"],
  [/^(?:\*\*|\()?\s*(?:verified|ac\d+|acceptance criteri(?:a|on))\b/i, "check"],
];

export function classifyBullet(text: string): FindingTier | "check" | "note" {
  for (const [pattern, kind] of classifiers) if (pattern.test(text)) return kind;
  return "note";
}

const tierOrder: FindingTier[] = ["blocking", "should-fix", "nit"];

interface Block {
  start: number;
  end: number; // exclusive
  bullets: string[];
}

function collectBlock(lines: string[], start: number): Block {
  const bullets: string[] = [];
  let i = start;
  while (i < lines.length && bulletLine.test(lines[i] ?? "")) {
    const parts = [(lines[i] ?? "").replace(bulletLine, "")];
    i++;
    let endsBlock = false;
    for (;;) {
      const line = lines[i];
      if (line === undefined) break;
      if (continuationLine.test(line)) {
        parts.push(line);
        i++;
        continue;
      }
      if (line.trim() === "") {
        let next = i;
        while (next < lines.length && (lines[next] ?? "").trim() === "") next++;
        const following = lines[next];
        if (following !== undefined && continuationLine.test(following)) {
          parts.push(...lines.slice(i, next));
          i = next;
          continue;
        }
        if (following !== undefined && bulletLine.test(following)) {
          i = next;
          break;
        }
        endsBlock = true;
      }
      break;
    }
    bullets.push(parts.join("\n").replace(/\s+$/, ""));
    if (endsBlock) break;
  }
  return { start, end: i, bullets };
}

export function parseReviewBody(body: string): ReviewSegment[] {
  const lines = body.split("\n");
  const segments: ReviewSegment[] = [];
  const seen: string[][] = [];
  let textStart = 0;
  let fence: { char: string; length: number } | null = null;

  const flushText = (end: number) => {
    if (end <= textStart) return;
    const text = lines
      .slice(textStart, end)
      .map((l, k, all) => (textStart + k === lines.length - 1 && k === all.length - 1 ? l : `${l}\n`))
      .join("");
    if (text.trim() !== "") segments.push({ kind: "markdown", text });
  };

  let i = 0;
  while (i < lines.length) {
    const line = lines[i] ?? "";
    const fenceMatch = fenceLine.exec(line);
    if (fence !== null) {
      if (fenceMatch?.[1] !== undefined && fenceMatch[1][0] === fence.char && fenceMatch[1].length >= fence.length) fence = null;
      i++;
      continue;
    }
    if (fenceMatch?.[1] !== undefined) {
      fence = { char: fenceMatch[1][0] ?? "`", length: fenceMatch[1].length };
      i++;
      continue;
    }
    if (!bulletLine.test(line)) {
      i++;
      continue;
    }
    const block = collectBlock(lines, i);
    const kinds = block.bullets.map(classifyBullet);
    if (kinds.every((k) => k === "note")) {
      i = block.end;
      continue;
    }
    flushText(block.start);
    const findings = tierOrder.flatMap((tier) =>
      block.bullets.filter((_, k) => kinds[k] === tier).map((text) => ({ tier, text })),
    );
    const notes = block.bullets.filter((_, k) => kinds[k] === "note");
    const checks = block.bullets.filter((_, k) => kinds[k] === "check");
    const repeat = seen.some((earlier) => earlier.length === block.bullets.length && earlier.every((t, k) => t === block.bullets[k]));
    if (repeat) segments.push({ kind: "repeat", count: findings.length + notes.length, checks });
    else segments.push({ kind: "findings", findings, notes, checks });
    seen.push(block.bullets);
    textStart = block.end;
    i = block.end;
  }
  flushText(lines.length);
  return segments;
}

/** The "Evidence" summary: counts over the findings segments, repeats not counted. */
export function reviewSummary(segments: readonly ReviewSegment[]): string {
  const counts = { blocking: 0, "should-fix": 0, nit: 0, check: 0 };
  for (const s of segments) {
    if (s.kind !== "findings") continue;
    for (const f of s.findings) counts[f.tier]++;
    counts.check += s.checks.length;
  }
  const parts = [
    ...tierOrder.filter((t) => counts[t] > 0).map((t) => `${counts[t]} ${t}`),
    ...(counts.check > 0 ? [`${counts.check} ${counts.check === 1 ? "check" : "checks"}`] : []),
  ];
  return parts.length === 0 ? "Evidence" : `Evidence (${parts.join(", ")})`;
}

export function repeatText(segment: { count: number; checks: readonly string[] }): string {
  const n = segment.count > 0 ? segment.count : segment.checks.length;
  const unit = segment.count > 0 ? "item" : "check";
  return `The same ${n} ${unit}${n === 1 ? "" : "s"} as above.`;
}
