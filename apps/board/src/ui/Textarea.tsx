import type { TextareaHTMLAttributes } from "react";
import { inputClass } from "./input-classes";
import { cx } from "./cx";

export interface TextareaProps extends TextareaHTMLAttributes<HTMLTextAreaElement> {
  /** Fills its column: no rows, at least 12rem high, not resizable. */
  fill?: boolean;
  variant?: "default" | "accent";
}

export function Textarea({ className, fill = false, rows = 6, variant = "default", ...rest }: TextareaProps) {
  const border = variant === "accent" ? "border-accent" : "border-border";
  const sizing = fill
    ? "min-h-48 flex-1 resize-none"
    : className?.split(/\s+/).includes("resize-none")
      ? undefined
      : "resize-y";
  return (
    <textarea
      rows={fill ? undefined : rows}
      className={cx(inputClass, border, sizing, className)}
      {...rest}
    />
  );
}
