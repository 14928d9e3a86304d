import type { ReactNode } from "react";
import { ButtonSizeContext } from "./button-size";
import { cx } from "./cx";

/**
 * The frame every view shares: the main area gives the padding, the view a
 * full-height column with one gap, the header row and the title below.
 */
export const pageClass = "flex h-full min-h-0 flex-col gap-3";

/**
 * The view's header row; its buttons are small unless they say otherwise, so
 * every view's actions match. `layout` replaces the row's wrapping, alignment
 * and gap (wrapping, centred, 0.75rem apart by default).
 */
export function PageHeader({ layout = "flex-wrap items-center gap-3", children }: { layout?: string; children?: ReactNode }) {
  return (
    <header className={cx("flex min-h-8 shrink-0", layout)}>
      <ButtonSizeContext value="sm">{children}</ButtonSizeContext>
    </header>
  );
}

export function PageTitle({ children }: { children?: ReactNode }) {
  return <h1 className="flex items-center gap-2 text-lg font-semibold text-text">{children}</h1>;
}
