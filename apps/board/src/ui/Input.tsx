import type { InputHTMLAttributes } from "react";
import { inputClass } from "./input-classes";
import { cx } from "./cx";

export function Input({ type = "text", className, ...rest }: InputHTMLAttributes<HTMLInputElement>) {
  return <input type={type} className={cx(inputClass, "border-border", className)} {...rest} />;
}
