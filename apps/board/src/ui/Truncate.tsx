import { cx } from "./cx";

export interface TruncateProps {
  text: string;
  /** The hover text, when the whole is more than the line shown; the line by default. */
  whole?: string;
  className?: string;
}

/** One line of text cut with an ellipsis where it runs out of room; the whole text is its hover text. */
export function Truncate({ text, whole = text, className }: TruncateProps) {
  return (
    <span className={cx("truncate", className)} title={whole}>
      {text}
    </span>
  );
}
