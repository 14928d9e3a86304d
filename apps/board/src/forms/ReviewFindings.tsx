// A review body as a collapsible list of findings by tier, notes and checks.
import { useState, type ReactNode } from "react";
import { Badge, type BadgeTone } from "../ui/Badge";
import { cx } from "../ui/cx";
import { MarkdownBody } from "./MarkdownBody";
import { parseReviewBody, repeatText, reviewSummary, type FindingTier } from "./review";

export interface ReviewFindingsProps {
  body: string;
  className?: string;
}

const tierTone: Record<FindingTier, BadgeTone> = { blocking: "red", "should-fix": "yellow", nit: "dim" };

const compact = "prose-p:text-text-muted prose-li:text-text-muted prose-code:text-text";

function CompactMarkdown({ body }: { body: string }) {
  return <MarkdownBody body={body} codeClass={compact} fallback={<pre className="whitespace-pre-wrap">{body}</pre>} />;
}

/** A disclosure whose content is mounted only while open. */
function Disclosure({ summary, className, children }: { summary: ReactNode; className?: string; children: () => ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <details className={className} open={open} onToggle={(e) => setOpen(e.currentTarget.open)}>
      <summary className="cursor-pointer text-xs text-text-muted">{summary}</summary>
      {open && children()}
    </details>
  );
}

export function ReviewFindings({ body, className }: ReviewFindingsProps) {
  const segments = parseReviewBody(body);
  if (segments.length === 0) return null;
  return (
    <Disclosure summary={reviewSummary(segments)} className={cx("text-xs", className)}>
      {() => (
        <div className="mt-2 flex flex-col gap-2">
          {segments.map((s, i) => {
            if (s.kind === "markdown") return <CompactMarkdown key={i} body={s.text} />;
            if (s.kind === "repeat") return <p key={i} className="text-text-muted">{repeatText(s)}</p>;
            return (
              <div key={i} className="flex flex-col gap-1">
                <ul className="flex flex-col gap-1">
                  {s.findings.map((f, j) => (
                    <li key={j} className="flex items-start gap-2">
                      <Badge tone={tierTone[f.tier]}>{f.tier}</Badge>
                      <CompactMarkdown body={f.text} />
                    </li>
                  ))}
                </ul>
                {s.notes.map((n, j) => (
                  <CompactMarkdown key={`n${j}`} body={n} />
                ))}
                {s.checks.length > 0 && (
                  <Disclosure summary={`${s.checks.length} ${s.checks.length === 1 ? "check" : "checks"} verified`}>
                    {() => (
                      <ul className="mt-1 flex flex-col gap-1 pl-2">
                        {s.checks.map((c, j) => (
                          <li key={j}>
                            <CompactMarkdown body={c} />
                          </li>
                        ))}
                      </ul>
                    )}
                  </Disclosure>
                )}
              </div>
            );
          })}
        </div>
      )}
    </Disclosure>
  );
}
