import type { ComponentProps } from "react";
import { cx } from "./cx";

export type CheckboxProps = Omit<ComponentProps<"input">, "type">;

/** A checkbox in the theme's colours; every attribute passes through. */
export function Checkbox({ className, ...rest }: CheckboxProps) {
  return <input type="checkbox" className={cx("board-check shrink-0", className)} {...rest} />;
}
