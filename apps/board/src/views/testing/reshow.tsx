// The re-show table (views/reshow.test.tsx): for each view, what the operator
// owns — values typed, boxes checked, options chosen, sections opened, rows
// selected, the focus, the scroll place — must come through the view being
// hidden and shown again (as the view host does, through Activity), a refresh
// with the same answers, a failed refresh, and Escape pressed in each field.
import { fireEvent, render, type RenderResult } from "@testing-library/react";
import { Activity } from "react";
import { worldForEachTest, type ReadsWorld, type ViewReadsRow } from "./view-reads";

export interface ReshowRow {
  view: string;
  /** The view's world: its programs, its mount, its background refresh. */
  world: ViewReadsRow;
  /** Opens what the operator works in (panels, forms, dialogs) and selects rows; default the world's `opens`, else `typed`. */
  open?: (world: ReadsWorld) => Promise<void>;
  /** State a Part resets on purpose: entries whose name starts with `entry` are not compared after `steps` (default every step), for `why`. */
  resets?: { entry: string; why: string; steps?: string[] }[];
  /**
   * More steps after those every row takes (a pane swapped and back, a context
   * failing over a switch), each followed by the same comparison; `reshow`
   * hides the view and shows it again.
   */
  steps?: { step: string; run: (world: ReadsWorld, reshow: () => Promise<void>) => Promise<void> }[];
  /** Fields whose names start so the harness leaves as they are (a filter or a selection whose change would take the row off what it shows). */
  untouched?: string[];
  /** The finding the row still shows: the row is expected to fail until it is mended. */
  known?: string;
}

const buttonTypes = new Set(["button", "submit", "reset", "image", "hidden", "file"]);

type Field = HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement;

function fieldsIn(root: ParentNode): Field[] {
  return [...root.querySelectorAll<Field>("input, textarea, select")].filter(
    (f) => !(f instanceof HTMLInputElement && buttonTypes.has(f.type)) && !f.disabled && !(f as HTMLInputElement).readOnly,
  );
}

function nameOf(element: Element): string {
  const labelled = element.getAttribute("aria-label") ?? element.getAttribute("placeholder") ?? element.getAttribute("name");
  if (labelled) return labelled;
  const id = element.getAttribute("id");
  const label = (id ? document.querySelector(`label[for="${CSS.escape(id)}"]`) : null) ?? element.closest("label");
  // The label's own words, not the text of the controls inside it.
  const words = label?.cloneNode(true) as HTMLElement | undefined;
  for (const control of words?.querySelectorAll("input, textarea, select") ?? []) control.remove();
  return words?.textContent?.trim().slice(0, 40) || element.tagName.toLowerCase();
}

/** What the operator owns on the page, entry by entry ("kind name #n": value). */
function operatorState(root: HTMLElement, withFocus = true): Record<string, string> {
  const out: Record<string, string> = {};
  const seen = new Map<string, number>();
  const put = (kind: string, element: Element, value: string) => {
    const base = `${kind} ${nameOf(element)}`;
    const n = (seen.get(base) ?? 0) + 1;
    seen.set(base, n);
    out[`${base} #${n}`] = value;
  };
  for (const f of root.querySelectorAll<Field>("input, textarea, select")) {
    if (f instanceof HTMLInputElement && buttonTypes.has(f.type)) continue;
    put("field", f, f instanceof HTMLInputElement && (f.type === "checkbox" || f.type === "radio") ? String(f.checked) : f.value);
  }
  for (const e of root.querySelectorAll(".cm-content, [contenteditable='true']")) put("editor", e, e.textContent ?? "");
  for (const d of root.querySelectorAll("details")) put("section", d.querySelector("summary") ?? d, String(d.open));
  for (const e of root.querySelectorAll("[aria-selected='true'], [aria-current='true'], [aria-pressed='true']")) put("chosen", e, (e.textContent ?? "").trim().slice(0, 60));
  for (const e of root.querySelectorAll("[aria-expanded]")) put("expanded", e, e.getAttribute("aria-expanded") ?? "");
  for (const e of root.querySelectorAll("[role='dialog'], [data-testid='detail-panel']")) put("open", e, "open");
  for (const e of root.querySelectorAll<HTMLElement>("*")) if (e.scrollTop > 0) put("scroll", e, String(e.scrollTop));
  if (withFocus) {
    const a = document.activeElement;
    out.focus = a === null || a === document.body ? "body" : `${a.tagName.toLowerCase()} ${nameOf(a)}`;
  }
  return out;
}

/** The entries that differ, with the reset entries left out. */
function stateDiff(before: Record<string, string>, after: Record<string, string>, resets: ReshowRow["resets"] = [], step = ""): string[] {
  const skipped = (k: string) => resets.some((r) => k.startsWith(r.entry) && (r.steps === undefined || r.steps.includes(step)));
  const keys = new Set([...Object.keys(before), ...Object.keys(after)]);
  return [...keys].filter((k) => !skipped(k) && before[k] !== after[k]).map((k) => `${k}: ${before[k] ?? "(none)"} -> ${after[k] ?? "(gone)"}`);
}

/** Fills every field the page offers and opens every disclosure; returns the fields. */
async function fillEverything(world: ReadsWorld, untouched: readonly string[] = []): Promise<Field[]> {
  for (const d of document.body.querySelectorAll("details")) {
    if (!d.open) fireEvent.click(d.querySelector("summary") ?? d);
  }
  await world.settle();
  let n = 0;
  for (const f of fieldsIn(document.body)) {
    if (!f.isConnected || untouched.some((name) => nameOf(f).startsWith(name))) continue;
    n += 1;
    if (f instanceof HTMLSelectElement) {
      const other = [...f.options].find((o) => !o.selected && !o.disabled);
      if (other) fireEvent.change(f, { target: { value: other.value } });
    } else if (f instanceof HTMLInputElement && (f.type === "checkbox" || f.type === "radio")) {
      fireEvent.click(f);
    } else if (f instanceof HTMLInputElement && f.type === "number") {
      fireEvent.change(f, { target: { value: String(40 + n) } });
    } else if (!(f instanceof HTMLInputElement) || ["text", "search", "url", "email", ""].includes(f.type) || f instanceof HTMLTextAreaElement) {
      fireEvent.change(f, { target: { value: `${f.value}typed ${n}` } });
    }
    await world.settle();
  }
  return fieldsIn(document.body);
}

const filterReadDelayMs = 1_000;

/** One block per row: hide and show, a refresh, a failed refresh, Escape in each field. */
export function reshowTable(rows: ReshowRow[]): void {
  describe.each(rows)("$view", (row) => {
    let world: ReadsWorld;
    let view: RenderResult | undefined;
    const worldOf = worldForEachTest(row.world, () => {
      view?.unmount();
      view = undefined;
    });
    beforeEach(() => {
      world = worldOf();
    });

    const check = row.known !== undefined ? test.fails : test;
    check(`keeps what the operator owns through a re-show, a refresh, a failed refresh and Escape${row.known ? ` (known: ${row.known})` : ""}`, async () => {
      const shell = (mode: "visible" | "hidden") => <Activity mode={mode}>{row.world.render()}</Activity>;
      view = render(shell("visible"));
      await world.settle();
      await row.world.ready?.(world);
      await world.settle();
      const open = row.open ?? (async (w: ReadsWorld) => void (await (row.world.opens ?? row.world.typed)?.(w)));
      await open(world);
      await world.settle();
      const fields = await fillEverything(world, row.untouched);
      // Reads a filter asks for go out after a short delay: let them land, so the snapshot is what the filters show.
      await world.advance(filterReadDelayMs);
      fields.at(-1)?.focus();
      const owned = operatorState(document.body);
      const reshow = async () => {
        view!.rerender(shell("hidden"));
        await world.settle();
        view!.rerender(shell("visible"));
        await world.advance(row.world.trailingMs ?? 0);
      };
      const steps: [string, () => Promise<void>][] = [
        ["hidden and shown again", reshow],
        ["a refresh with the same answers", () => row.world.refresh(world)],
        [
          "a failed refresh",
          async () => {
            world.failing = true;
            await row.world.refresh(world);
            world.failing = false;
          },
        ],
        ...(row.steps ?? []).map(({ step, run }): [string, () => Promise<void>] => [step, () => run(world, reshow)]),
      ];
      for (const [step, run] of steps) {
        await run();
        expect(stateDiff(owned, operatorState(document.body), row.resets, step), step).toEqual([]);
      }
      const noFocus = operatorState(document.body, false);
      for (const f of fields) {
        if (!f.isConnected) continue;
        f.focus();
        fireEvent.keyDown(f, { key: "Escape" });
        await world.settle();
        expect(stateDiff(noFocus, operatorState(document.body, false), row.resets, "Escape"), `Escape in ${nameOf(f)}`).toEqual([]);
      }
    });
  });
}
