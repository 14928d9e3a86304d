/** The look every text control shares: rounded, surface background, bright border and ring on focus. */
export const inputClass =
  "rounded border bg-surface px-2 py-1 text-text placeholder:text-text-dim focus:border-border-bright focus:outline-none focus:ring-2 focus:ring-focus-ring";
