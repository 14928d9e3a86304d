// Small functions over sequence runs shared by the runs console, the run
// detail and the ideas view.
import { hasStrings, isObject } from "../../bridge/guards";
import { toastWarning } from "../../ui/toast-store";

export interface RunWarning {
  code: string;
  source: string;
  message: string;
  at: string;
  action: string;
  [member: string]: unknown;
}

export interface ParsedRunWarnings {
  warnings: RunWarning[];
  unrecognised: number;
}

export function parseRunWarnings(run: unknown): ParsedRunWarnings {
  if (!isObject(run) || !Object.hasOwn(run, "warnings")) return { warnings: [], unrecognised: 0 };
  if (!Array.isArray(run.warnings)) return { warnings: [], unrecognised: 1 };
  const warnings: RunWarning[] = [];
  let unrecognised = 0;
  for (const item of run.warnings) {
    if (hasStrings(item, "code", "source", "message", "at", "action")) warnings.push(item as RunWarning);
    else unrecognised++;
  }
  return { warnings, unrecognised };
}

export function runWarningTexts(parsed: ParsedRunWarnings): string[] {
  const texts = parsed.warnings.map((w) => `${w.message} Action: ${w.action}`);
  if (parsed.unrecognised > 0)
    texts.push(
      `${parsed.unrecognised} run warning(s) could not be read; run \`orlim-sequence status <runId>\` to see the raw list.`,
    );
  return texts;
}

export function toastRunWarnings(run: unknown): void {
  for (const text of runWarningTexts(parseRunWarnings(run))) toastWarning(text);
}

export interface SelectionStep {
  id: string;
  mods: { range: boolean; toggle: boolean };
  visibleIds: readonly string[];
  selectedIds: readonly string[];
  anchorId: string | null;
}

/** The multi-select rule of run lists: shift selects a range from the anchor, ctrl toggles, a click selects one. */
export function nextSelection(step: SelectionStep): { selectedIds: string[]; anchorId: string | null } {
  const { id, mods, visibleIds, selectedIds, anchorId } = step;
  const anchorAt = anchorId === null ? -1 : visibleIds.indexOf(anchorId);
  const clickedAt = visibleIds.indexOf(id);
  if (mods.range && anchorAt >= 0 && clickedAt >= 0) {
    const [from, to] = anchorAt < clickedAt ? [anchorAt, clickedAt] : [clickedAt, anchorAt];
    return { selectedIds: visibleIds.slice(from, to + 1), anchorId };
  }
  if (!mods.toggle) return { selectedIds: [id], anchorId: id };
  const selected = selectedIds.includes(id) ? selectedIds.filter((s) => s !== id) : [...selectedIds, id];
  return { selectedIds: selected, anchorId: id };
}
