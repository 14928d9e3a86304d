import type { SelectHTMLAttributes } from "react";
import { inputClass } from "./input-classes";
import { cx } from "./cx";

/** A select drawn by the theme (not the platform's widget), with its own chevron; every attribute passes through. */
export function Select({ className, children, ...rest }: SelectHTMLAttributes<HTMLSelectElement>) {
  return (
    <select className={cx(inputClass, "board-select border-border", className)} {...rest}>
      {children}
    </select>
  );
}
