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
  children?: ReactNode;
}

export function Badge({ tone, className, children }: BadgeProps) {
  return (
    <span
      className={cx(
        "inline-flex items-center rounded border px-1.5 py-0.5 font-mono text-2xs uppercase",
        toneClass[tone],
        className,
      )}
    >
      {children}
    </span>
  );
}

export function ScopeBadge({ scope }: { scope: string }) {
  return <Badge tone={scope === "global" ? "accent" : "blue"}>{scope}</Badge>;
}
