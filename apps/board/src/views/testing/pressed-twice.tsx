// The "pressed twice" table (views/pressed-twice.test.tsx): for each action of
// each view — a program run or a daemon request that changes something — a
// double click, Enter twice, a press while its answer is held, a press after
// its success before the read it asked for lands, and a reload while it runs
// each reach the fake runner exactly once per intended action; an edit while
// its answer is held is not marked by it; a failure shows its text and offers
// the action again.
import { act, fireEvent, render, screen, type RenderResult } from "@testing-library/react";
import { confirmPauseMs } from "../../ui/ConfirmButton";
import type { ProgramCall, ScriptedRun } from "../../services/testing/fake-runner";
import { worldForEachTest, type ReadsWorld, type ViewReadsRow } from "./view-reads";

export const actionFailure = "action failed: stand-in fault";

/** Where the action's runs go: a program of the fake runner, a daemon request, or the row's own deps (through `actionGate`). */
export type ActionRuns =
  | { app: string; args?: (args: string[]) => boolean }
  | { fetch: (url: string, method: string) => boolean }
  | { gate: true };

/** Counts, holds and fails the runs of the action under test. */
export interface ActionGate {
  count: number;
  holding: boolean;
  failing: boolean;
  release: () => void;
  /** Hands a run on (`answer`), counted, held while `holding`, or fails it while `failing`. */
  pass: <T>(answer: () => T | Promise<T>, failed: () => T) => Promise<T>;
}

// The gate of the row being run, for rows whose deps stand in for native commands.
let currentGate: ActionGate | null = null;
export const actionGate = (): ActionGate => currentGate!;

function createGate(): ActionGate {
  let waiting: (() => void)[] = [];
  const gate: ActionGate = {
    count: 0,
    holding: false,
    failing: false,
    release: () => {
      gate.holding = false;
      const now = waiting;
      waiting = [];
      for (const w of now) w();
    },
    pass: async (answer, failed) => {
      gate.count += 1;
      const failing = gate.failing;
      if (gate.holding) await new Promise<void>((r) => waiting.push(r));
      return failing ? failed() : answer();
    },
  };
  return gate;
}

export interface ActionRow {
  view: string;
  action: string;
  world: ViewReadsRow;
  /** Brings the action's control on screen: selects a row, opens a panel, types the input. */
  open?: (world: ReadsWorld) => Promise<void>;
  /** The control that runs it. */
  control: () => HTMLElement;
  /** Where Enter is pressed (a field of its form); default the control. */
  enterOn?: () => HTMLElement;
  /** A confirmation: a press arms it, a second deliberate press confirms. */
  confirm?: boolean;
  runs: ActionRuns;
  /** What a success answers; default the world's own answer. */
  answer?: (call: ProgramCall) => ScriptedRun;
  /** What a daemon request's success answers; default the world's own answer. */
  fetchAnswer?: () => Response;
  /** It asks for a read after its success (`world.read`), and the target waits for it. */
  reloads?: boolean;
  /** After a success the control is gone (a closed form, a row that changed): the second press has nothing to press. */
  closes?: boolean;
  /** For an action about an input: an edit of that input while its answer is out, and whether its answer marks what is shown. */
  edit?: { apply: (world: ReadsWorld) => Promise<void>; marked: () => boolean };
  /** What the run sent holds what the form showed (typed values that never left their field). */
  sent?: (call: ProgramCall) => boolean;
  /** Closes and opens again what holds the control (another mode, another row and back). */
  reopen?: (world: ReadsWorld) => Promise<void>;
  /** The failure's text as shown; default the stand-in's own. */
  failure?: string | RegExp;
  /** The finding the row still shows: its tests are expected to fail until it is mended. */
  known?: string;
}

// Each input event is a task of its own in the browser: what a handler set is drawn before the next one.
const nextTask = () => act(async () => undefined);

/** Enter as the browser takes it: on a button it clicks (detail 0); in a field it submits the form through its default button. */
export async function pressEnter(element: HTMLElement): Promise<void> {
  if (!fireEvent.keyDown(element, { key: "Enter", code: "Enter" })) return;
  if (element instanceof HTMLButtonElement) {
    if (!element.disabled) fireEvent.click(element, { detail: 0 });
  } else if (element instanceof HTMLInputElement && element.form !== null) {
    const form = element.form;
    const submitter = form.querySelector<HTMLButtonElement | HTMLInputElement>("button[type=submit], input[type=submit]");
    if (submitter === null) form.requestSubmit();
    else if (!submitter.disabled) fireEvent.click(submitter, { detail: 0 });
  }
  fireEvent.keyUp(element, { key: "Enter", code: "Enter" });
  await nextTask();
}

/** A click as the mouse gives it: the press takes the focus (a field left commits what it shows), then the click. */
export async function click(element: HTMLElement, detail = 1): Promise<void> {
  fireEvent.mouseDown(element, { detail });
  if (detail === 1) element.focus();
  await nextTask();
  fireEvent.mouseUp(element, { detail });
  fireEvent.click(element, { detail });
  await nextTask();
}

/** A double click: two clicks in one gesture, then the dblclick. */
export async function doubleClick(element: HTMLElement): Promise<void> {
  await click(element, 1);
  await click(element, 2);
  fireEvent.doubleClick(element, { detail: 2 });
  await nextTask();
}

const isOffered = (element: HTMLElement | null): element is HTMLElement =>
  element !== null && element.isConnected && !(element as HTMLButtonElement).disabled;

/** The control, when one is on screen. */
function controlOf(row: ActionRow): HTMLElement | null {
  try {
    return row.control();
  } catch {
    return null;
  }
}

/** One block per row. */
export function pressedTwiceTable(rows: ActionRow[]): void {
  describe.each(rows)("$view: $action", (row) => {
    let world: ReadsWorld;
    let gate: ActionGate;
    let view: RenderResult | undefined;
    const worldOf = worldForEachTest(row.world, () => {
      view?.unmount();
      view = undefined;
      currentGate = null;
    });
    let lastCall: ProgramCall | null = null;

    beforeEach(() => {
      world = worldOf();
      gate = createGate();
      currentGate = gate;
      lastCall = null;
      const { runs } = row;
      if ("app" in runs) {
        world.fake.around(runs.app, (call, next) => {
          if (runs.args !== undefined && !runs.args(call.args)) return next(call);
          lastCall = call;
          return gate.pass(
            () => row.answer?.(call) ?? next(call),
            () => ({ code: 1, stderr: actionFailure }),
          );
        });
      } else if ("fetch" in runs) {
        const inner = globalThis.fetch;
        vi.stubGlobal("fetch", (input: RequestInfo | URL, init: RequestInit = {}) => {
          const url = String(input);
          const method = init.method ?? "GET";
          if (!runs.fetch(url, method)) return inner(input, init);
          return gate.pass(
            () => row.fetchAnswer?.() ?? inner(input, init),
            () => new Response(JSON.stringify({ error: actionFailure }), { status: 500, headers: { "content-type": "application/json" } }),
          );
        });
      }
    });

    const mount = async () => {
      view = render(row.world.render());
      await world.settle();
      await row.world.ready?.(world);
      await world.settle();
      await row.open?.(world);
      await world.settle();
    };

    /** One intended press: a click, or for a confirmation a click that arms and, later, one that confirms. */
    const press = async () => {
      await click(row.control());
      if (row.confirm) {
        await world.advance(confirmPauseMs);
        await click(row.control());
      }
      await world.settle();
    };

    const armed = async () => {
      if (!row.confirm) return;
      await click(row.control());
      await world.advance(confirmPauseMs);
    };

    const check = row.known !== undefined ? test.fails : test;
    const checkIf = (applies: boolean) => (applies ? check : test.skip);
    const known = row.known ? ` (known: ${row.known})` : "";

    // The run outlasts the gesture: its answer is held until the gesture is over.
    check(`a double click runs it once${known}`, async () => {
      await mount();
      gate.holding = true;
      if (row.confirm) {
        // A double click on the unarmed button arms it and no more.
        await doubleClick(row.control());
        expect(gate.count).toBe(0);
        await world.advance(confirmPauseMs * 10);
        await armed();
      }
      await doubleClick(row.control());
      expect(gate.count).toBe(1);
      gate.release();
      await world.settle();
      expect(gate.count).toBe(1);
    });

    check(`Enter twice runs it once${known}`, async () => {
      await mount();
      gate.holding = true;
      // Both presses go to the element that has the focus, whatever it says by the second.
      const twice = async () => {
        const target = row.enterOn?.() ?? row.control();
        target.focus();
        await pressEnter(target);
        await pressEnter(target);
      };
      if (row.confirm) {
        // Enter twice on the unarmed button arms it and no more.
        await twice();
        expect(gate.count).toBe(0);
        await world.advance(confirmPauseMs * 10);
        await armed();
      }
      await twice();
      expect(gate.count).toBe(1);
      gate.release();
      await world.settle();
      expect(gate.count).toBe(1);
      if (row.sent !== undefined) expect(lastCall !== null && row.sent(lastCall), `sent: ${JSON.stringify(lastCall?.args)}`).toBe(true);
    });

    check(`a press while its answer is held sends nothing${known}`, async () => {
      await mount();
      gate.holding = true;
      await press();
      expect(gate.count).toBe(1);
      const again = controlOf(row);
      if (isOffered(again)) {
        await click(again);
        await world.settle();
      }
      gate.release();
      await world.settle();
      expect(gate.count).toBe(1);
    });

    checkIf(row.reloads === true)(`after its success the same action is not offered again before its read lands${known}`, async () => {
      await mount();
      world.holding = true;
      await press();
      expect(gate.count).toBe(1);
      const again = controlOf(row);
      if (isOffered(again)) {
        await click(again);
        if (row.confirm) {
          await world.advance(confirmPauseMs);
          if (isOffered(controlOf(row))) await click(row.control());
        }
        await world.settle();
      }
      expect(gate.count).toBe(1);
      world.release();
      await world.settle();
    });

    /** While its run is held, `meanwhile` happens; the action is still running: a press sends nothing. */
    const stillRunningAfter = async (meanwhile: () => Promise<void>) => {
      await mount();
      gate.holding = true;
      await press();
      await meanwhile();
      const again = controlOf(row);
      if (isOffered(again)) {
        await click(again);
        await world.settle();
      }
      expect(gate.count).toBe(1);
      gate.release();
      await world.settle();
    };

    check(`a reload while it runs keeps it running${known}`, () =>
      stillRunningAfter(async () => {
        world.phase = "after";
        await row.world.refresh(world);
      }),
    );

    checkIf(row.reopen !== undefined)(`closed and opened again while it runs, it is still running${known}`, () => stillRunningAfter(() => row.reopen!(world)));

    checkIf(row.edit !== undefined)(`an edit while its answer is held is not marked by it${known}`, async () => {
      await mount();
      gate.holding = true;
      await press();
      await row.edit!.apply(world);
      gate.release();
      await world.settle();
      expect(row.edit!.marked()).toBe(false);
    });

    check(`a failure shows its text and offers it again${known}`, async () => {
      await mount();
      gate.failing = true;
      await press();
      expect(gate.count).toBe(1);
      expect(screen.getAllByText(row.failure ?? new RegExp(actionFailure)).length).toBeGreaterThan(0);
      gate.failing = false;
      // A toast's own time has passed; the control is offered again.
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(isOffered(controlOf(row))).toBe(true);
      await press();
      expect(gate.count).toBe(2);
    });
  });
}
