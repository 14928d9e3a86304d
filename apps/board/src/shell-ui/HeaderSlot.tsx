import type { ReactNode } from "react";

/** One item of the header's right group, set off by a left border. */
export function HeaderSlot({ children }: { children?: ReactNode }) {
  return <div className="ml-3 flex shrink-0 items-center gap-2 border-l border-border pl-3">{children}</div>;
}
