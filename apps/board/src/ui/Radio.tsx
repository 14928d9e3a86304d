import type { ComponentProps } from "react";
import { cx } from "./cx";

export type RadioProps = Omit<ComponentProps<"input">, "type">;

/** A radio button in the theme's colours; every attribute passes through. */
export function Radio({ className, ...rest }: RadioProps) {
  return <input type="radio" className={cx("board-check board-radio shrink-0", className)} {...rest} />;
}
