// Comma-separated multi-choice settings.

export function splitMultiEnum(text: string): string[] {
  return text
    .split(",")
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");
}

/** The options that were selected, in the options' order; selections that are no option are dropped. */
export function keepKnownOptions(options: readonly string[], selected: readonly string[]): string[] {
  const chosen = new Set(selected);
  return options.filter((option) => chosen.has(option));
}

export function joinMultiEnum(options: readonly string[], selected: readonly string[]): string {
  return keepKnownOptions(options, selected).join(",");
}
