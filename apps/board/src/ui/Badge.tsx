import type { ReactNode } from "react";
import { cx } from "./cx";

export type BadgeTone = "green" | "red" | "yellow" | "accent" | "blue" | "purple" | "purpleSubtle" | "muted" | "dim";

const toneClass: Record<BadgeTone, string> = {
  green: "border-green text-green",
  red: "border-red text-red",
  yellow: "border-yellow text-yellow",
  accent: "border-accent text-accent",
  blue: "border-blue text-blue",
  purple: "border-purple text-purple",
  purpleSubtle: "border-purple/50 text-purple",
  muted: "border-border-bright text-text-muted",
  dim: "border-border text-text-dim",
};

export interface BadgeProps {
  tone: BadgeTone;
  className?: string;
  /** The hover text: what the label means; the label itself when not given. */
  title?: string;
  children?: ReactNode;
}

/** A short label; one that names something (a context, a project) of any length is cut at 16rem, or its place, whole on hover. */
export function Badge({ tone, className, title, children }: BadgeProps) {
  return (
    <span
      title={title ?? (typeof children === "string" ? children : undefined)}
      className={cx(
        "inline-flex max-w-[min(16rem,100cqw)] min-w-0 items-center rounded border px-1.5 py-0.5 font-mono text-2xs uppercase",
        toneClass[tone],
        className,
      )}
    >
      {typeof children === "string" ? (
        <span dir="auto" className="min-w-0 truncate">
          {children}
        </span>
      ) : (
        children
      )}
    </span>
  );
}

export function ScopeBadge({ scope }: { scope: string }) {
  return <Badge tone={scope === "global" ? "accent" : "blue"}>{scope}</Badge>;
}
