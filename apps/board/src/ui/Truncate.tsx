import { cx } from "./cx";

export interface TruncateProps {
  text: string;
  /** The hover text, when the whole is more than the line shown; the line by default. */
  whole?: string;
  className?: string;
}

/**
 * One line of text cut with an ellipsis where its box ends; the whole text is
 * its hover text and stays in the page, so a copy takes it whole. Its
 * direction is its own (a right-to-left name reads right to left and leaves
 * the text around it alone). The box is a block as wide as its place allows:
 * in a flex row it shrinks with the row.
 */
export function Truncate({ text, whole = text, className }: TruncateProps) {
  return (
    <span dir="auto" className={cx("block min-w-0 truncate", className)} title={whole}>
      {text}
    </span>
  );
}
