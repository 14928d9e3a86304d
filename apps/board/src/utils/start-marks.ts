/** Marks a step of the start-up path the first time it ends; the start-up benchmark reads these. */
export function markStartStep(name: "home-checked" | "token-read" | "install-checked"): void {
  const mark = `board:${name}`;
  if (performance.getEntriesByName(mark).length === 0) performance.mark(mark);
}
