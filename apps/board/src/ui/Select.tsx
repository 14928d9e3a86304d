import type { SelectHTMLAttributes } from "react";
import { inputClass } from "./input-classes";
import { cx } from "./cx";

export function Select({ className, children, ...rest }: SelectHTMLAttributes<HTMLSelectElement>) {
  return (
    <select className={cx(inputClass, "border-border", className)} {...rest}>
      {children}
    </select>
  );
}
