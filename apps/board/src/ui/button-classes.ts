import { cx } from "./cx";

export type ButtonVariant = "ghost" | "accent";
export type ButtonTone = "neutral" | "green" | "red" | "yellow" | "accent";
export type ButtonSize = "md" | "sm" | "xs";

// Full class texts, never assembled from pieces, so Tailwind finds them.
const ghostTone: Record<ButtonTone, string> = {
  neutral: "hover:border-border-bright hover:text-text",
  green: "hover:border-green hover:text-green",
  red: "hover:border-red hover:text-red",
  yellow: "hover:border-yellow hover:text-yellow",
  accent: "hover:border-accent hover:text-accent",
};

const accentTone: Record<ButtonTone, string> = {
  neutral: "border-border text-text-muted",
  green: "border-green text-green",
  red: "border-red text-red",
  yellow: "border-yellow text-yellow",
  accent: "border-accent text-accent bg-accent-tint",
};

const sizeClass: Record<ButtonSize, string> = {
  md: "px-3 py-1.5",
  sm: "px-2.5 py-1",
  xs: "px-2 py-0.5 text-xs",
};

export const buttonIconSize: Record<ButtonSize, number> = { md: 13, sm: 12, xs: 11 };

export function buttonClasses(variant: ButtonVariant, tone: ButtonTone, size: ButtonSize): string {
  return cx(
    "inline-flex items-center gap-1.5 rounded border font-mono transition-colors",
    "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-focus-ring",
    "disabled:cursor-not-allowed disabled:opacity-40",
    sizeClass[size],
    variant === "ghost"
      ? cx("border-border text-text-muted", ghostTone[tone])
      : cx(accentTone[tone], "hover:bg-bg-active"),
  );
}
