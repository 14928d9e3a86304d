import type { ReactNode } from "react";
import { cx } from "./cx";

const variantClass = {
  inline: "border-b border-border",
  footer: "mt-auto border-t border-border",
  card: "rounded border border-border",
} as const;

export interface ActionBarProps {
  variant?: keyof typeof variantClass;
  children?: ReactNode;
}

export function ActionBar({ variant = "inline", children }: ActionBarProps) {
  return <div className={cx("flex flex-wrap items-center gap-1.5 px-3 py-2.5", variantClass[variant])}>{children}</div>;
}
