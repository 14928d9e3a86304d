// The shared harness of the views' read table (views/view-reads.test.tsx): one
// row per view says how to script its reads, mount it, ask for a background
// refresh and open what the operator types into; the harness runs the same
// checks on every row.
import { act, fireEvent, render, screen, within, type RenderResult } from "@testing-library/react";
import { Activity, type ReactElement, type ReactNode } from "react";
import { ok } from "../../bridge/result";
import { FakeEventSource, installFakeEventSource } from "../../daemons/testing/fake-event-source";
import { MessagingProvider, type MessagingDeps } from "../../services/messaging/provider";
import { installFakeRunner, type FakeCliRunner, type ScriptedRun } from "../../services/testing/fake-runner";
import { Toasts } from "../../ui/Toasts";
import { NavigationProvider } from "../navigation";

export interface ReadsWorld {
  fake: FakeCliRunner;
  /** Which data the reads answer: before or after the change a refresh must pick up. */
  phase: "before" | "after";
  /** Reads answer with a failure (exit 1, "read failed: stand-in fault"). */
  failing: boolean;
  /** Reads answer with this failure (exit 1) while set: a failure the view names a state for. */
  namedFailure: string | null;
  /** Reads in this context answer with a failure, the others as usual (worlds of several contexts). */
  failingContext: string | null;
  /** Reads answer with one malformed entry among the good ones (rows with `malformed`). */
  malformed: boolean;
  /** Reads started while this is set wait until `release()`. */
  holding: boolean;
  release: () => void;
  /** Lets the oldest held read answer; the others stay held. */
  releaseFirst: () => void;
  /** Reads answered so far (held ones count once they answer). */
  reads: number;
  /** Answers one read through the switches above; wrap only the reads, never the actions. */
  read: (run: () => ScriptedRun) => Promise<ScriptedRun>;
  /** Lets the timers at zero and the promises run. */
  settle: () => Promise<void>;
  /** Moves the fake clock on. */
  advance: (ms: number) => Promise<void>;
  /** Sends a messaging activity event on every open messaging stream. */
  activity: () => Promise<void>;
}

export const readFailure = "read failed: stand-in fault";

// The view hidden (its effects torn down) and shown again once the world has moved on.
async function hideAndShowAgain(
  view: RenderResult,
  shell: (mode: "visible" | "hidden") => ReactElement,
  world: ReadsWorld,
  trailingMs = 0,
): Promise<void> {
  view.rerender(shell("hidden"));
  await world.settle();
  world.phase = "after";
  view.rerender(shell("visible"));
  await world.advance(trailingMs);
}

function createReadsWorld(fake: FakeCliRunner): ReadsWorld {
  let waiting: (() => void)[] = [];
  const world: ReadsWorld = {
    fake,
    phase: "before",
    failing: false,
    namedFailure: null,
    failingContext: null,
    malformed: false,
    holding: false,
    reads: 0,
    release: () => {
      world.holding = false;
      const now = waiting;
      waiting = [];
      for (const w of now) w();
    },
    releaseFirst: () => {
      waiting.shift()?.();
    },
    read: async (run) => {
      // The answer is the one of the moment the read starts.
      const answer: ScriptedRun =
        world.namedFailure !== null ? { code: 1, stderr: world.namedFailure } : world.failing ? { code: 1, stderr: readFailure } : run();
      if (world.holding) await new Promise<void>((r) => waiting.push(r));
      world.reads += 1;
      return answer;
    },
    settle: async () => {
      for (let i = 0; i < 4; i++) await act(() => vi.advanceTimersByTimeAsync(0));
    },
    advance: async (ms) => {
      await act(() => vi.advanceTimersByTimeAsync(ms));
      await world.settle();
    },
    activity: async () => {
      for (const stream of FakeEventSource.open("")) stream.send("message:transition", "{}");
      await world.settle();
    },
  };
  return world;
}

const providerDeps: MessagingDeps = { list: async () => ok([]), markDelivered: async () => ok(null), notify: async () => {} };

/** The shell around a view: navigation, the messaging provider (its streams open; no messages unless `messaging` lists some), toasts. */
export function ViewShell({ children, messaging = providerDeps }: { children?: ReactNode; messaging?: MessagingDeps }) {
  return (
    <NavigationProvider navigate={() => {}} pendingTarget={null} clearTarget={() => {}} openUpdate={() => {}}>
      <MessagingProvider deps={messaging}>
        {children}
        <Toasts />
      </MessagingProvider>
    </NavigationProvider>
  );
}

export interface ViewReadsRow {
  view: string;
  /** Scripts the programs; every read goes through `world.read`. */
  script: (world: ReadsWorld) => void;
  /** The view in its shell (`ViewShell` and whatever providers it needs). */
  render: () => ReactElement;
  /** After mounting: what brings the view to its data (open a tab, pick a row); default nothing. */
  ready?: (world: ReadsWorld) => Promise<void>;
  /** A text of the data of each phase. */
  shows: { before: string; after: string };
  /** One background refresh as the view asks for it (a tick, an event, focus). */
  refresh: (world: ReadsWorld) => Promise<void>;
  /** The refresh-failed note. */
  note: string | RegExp;
  /**
   * Where the note of a failed refresh stands: beside the data it keeps (a
   * list, the chips), or in the data's place (the header's status line, whose
   * hover keeps the last good report). Default "beside".
   */
  failedNote?: "beside" | "instead";
  /** How long the view waits before the refresh it owes (a coalescing window); default 0. */
  trailingMs?: number;
  /** Opens a form or a detail and types into it; returns the field typed into (or the detail, where nothing is typed). */
  typed?: (world: ReadsWorld) => Promise<HTMLElement>;
  /**
   * A filter or context change the operator makes (`apply`), and a text only
   * the changed query's answer shows (the script answers it from the args).
   */
  change?: { apply: (world: ReadsWorld) => Promise<void>; shows: string };
  /** A failure the view names a state for, the named state's text, and whether what `typed` opened (if any) stays (where the view allows it). */
  named?: { failure: string; shows: string; keepsOpen: boolean };
  /** Opens what the operator has chosen (a selection, a detail) for the shown-again check; default `typed`. */
  opens?: (world: ReadsWorld) => Promise<HTMLElement>;
  /** For a list: the count's text when one entry is malformed (`world.malformed`). */
  malformed?: string | RegExp;
  /**
   * For a list with "Load more": pressing it (`apply`), a text only the next
   * page shows, and what a failed one shows (the script answers the page from
   * the args; a read again after it reads as far as the pages shown).
   */
  more?: { apply: (world: ReadsWorld) => Promise<void>; shows: string; failure: string | RegExp };
}

/** A fresh world scripted by the row, on fake timers; `close` puts the real runner, globals and timers back. */
export function openWorld(row: Pick<ViewReadsRow, "script">): { world: ReadsWorld; close: () => void } {
  vi.useFakeTimers();
  installFakeEventSource();
  const { fake, restore } = installFakeRunner();
  const world = createReadsWorld(fake);
  row.script(world);
  return {
    world,
    close: () => {
      restore();
      vi.unstubAllGlobals();
      vi.useRealTimers();
    },
  };
}

/** A fresh world for each test of the block, scripted by the row; `cleanup` runs first after each. */
export function worldForEachTest(row: Pick<ViewReadsRow, "script">, cleanup: () => void): () => ReadsWorld {
  let opened: ReturnType<typeof openWorld>;
  beforeEach(() => {
    opened = openWorld(row);
  });
  afterEach(() => {
    cleanup();
    opened.close();
  });
  return () => opened.world;
}

/** The rows' checks: one block per row. */
export function viewReadsTable(rows: ViewReadsRow[]): void {
  describe.each(rows)("$view", (row) => {
    let world: ReadsWorld;
    let view: RenderResult;
    const worldOf = worldForEachTest(row, () => view?.unmount());
    beforeEach(() => {
      world = worldOf();
    });

    const mount = async () => {
      view = render(row.render());
      await world.settle();
      await row.ready?.(world);
      await world.settle();
    };
    const shown = (text: string) => within(document.body).queryAllByText(text, { exact: false }).length > 0;

    test("a failed background refresh says so, beside the data it keeps or in its place; the next good read clears the note", async () => {
      await mount();
      expect(shown(row.shows.before)).toBe(true);
      world.failing = true;
      await row.refresh(world);
      expect(shown(row.shows.before)).toBe(row.failedNote !== "instead");
      expect(screen.getByText(row.note)).toBeInTheDocument();
      world.failing = false;
      world.phase = "after";
      await row.refresh(world);
      expect(shown(row.shows.after)).toBe(true);
      expect(screen.queryByText(row.note)).toBeNull();
    });

    test.runIf(row.typed !== undefined)("what the operator has open, and typed, survives a failed refresh", async () => {
      await mount();
      const field = await row.typed!(world);
      const typed = "value" in field ? (field as HTMLInputElement).value : null;
      expect(typed).not.toBe("");
      world.failing = true;
      await row.refresh(world);
      expect(field.isConnected).toBe(true);
      if (typed !== null) expect((field as HTMLInputElement).value).toBe(typed);
    });

    test("a refresh asked for during a load runs once after it, and its answer is shown", async () => {
      await mount();
      world.holding = true;
      await row.refresh(world);
      world.phase = "after";
      await row.refresh(world);
      const before = world.reads;
      world.release();
      await world.advance(row.trailingMs ?? 0);
      // The held read and exactly one after it: not dropped, not run twice.
      expect(world.reads).toBe(before + 2);
      expect(shown(row.shows.after)).toBe(true);
    });

    test.runIf(row.change !== undefined)("a filter or context change during a held read never shows the older answer", async () => {
      await mount();
      world.holding = true;
      world.phase = "after";
      await row.refresh(world);
      await row.change!.apply(world);
      // The read out before the change answers first, then the changed query's.
      world.releaseFirst();
      await world.settle();
      expect(shown(row.shows.after)).toBe(false);
      world.release();
      await world.settle();
      expect(shown(row.change!.shows)).toBe(true);
      expect(shown(row.shows.after)).toBe(false);
    });

    test.runIf((row.opens ?? row.typed) !== undefined)("a view hidden and shown again keeps what is open and typed, and reads again under it", async () => {
      const shell = (mode: "visible" | "hidden") => <Activity mode={mode}>{row.render()}</Activity>;
      view = render(shell("visible"));
      await world.settle();
      await row.ready?.(world);
      await world.settle();
      const field = await (row.opens ?? row.typed)!(world);
      const typed = "value" in field ? (field as HTMLInputElement).value : null;
      await hideAndShowAgain(view, shell, world, row.trailingMs);
      expect(field.isConnected).toBe(true);
      if (typed !== null) expect((field as HTMLInputElement).value).toBe(typed);
      expect(shown(row.shows.after)).toBe(true);
    });

    test.runIf(row.named !== undefined)("a named failure shows its state and keeps open what the view allows", async () => {
      await mount();
      const field = row.typed ? await row.typed(world) : null;
      world.namedFailure = row.named!.failure;
      await row.refresh(world);
      expect(screen.getByText(row.named!.shows)).toBeInTheDocument();
      if (field !== null) expect(field.isConnected).toBe(row.named!.keepsOpen);
      world.namedFailure = null;
      world.phase = "after";
      await row.refresh(world);
      expect(shown(row.shows.after)).toBe(true);
      expect(screen.queryByText(row.named!.shows)).toBeNull();
    });

    test.runIf(row.more !== undefined && (row.opens ?? row.typed) !== undefined)("Load more adds its page under what is open; a failed one shows its failure and keeps it open", async () => {
      await mount();
      const field = await (row.opens ?? row.typed)!(world);
      world.failing = true;
      await row.more!.apply(world);
      expect(screen.getByText(row.more!.failure)).toBeInTheDocument();
      expect(shown(row.more!.shows)).toBe(false);
      expect(field.isConnected).toBe(true);
      world.failing = false;
      fireEvent.click(screen.getByRole("button", { name: "Retry" }));
      await world.settle();
      expect(shown(row.more!.shows)).toBe(true);
      expect(shown(row.shows.before)).toBe(true);
      expect(screen.queryByText(row.more!.failure)).toBeNull();
      expect(field.isConnected).toBe(true);
    });

    test.runIf(row.more !== undefined)("a reload asked during a held Load more never draws the older page", async () => {
      await mount();
      world.holding = true;
      await row.more!.apply(world);
      world.phase = "after";
      await row.refresh(world);
      // The page answers first, then the reload.
      world.releaseFirst();
      await world.settle();
      expect(shown(row.more!.shows)).toBe(false);
      world.release();
      await world.settle();
      expect(shown(row.shows.after)).toBe(true);
      expect(shown(row.more!.shows)).toBe(false);
    });

    test.runIf(row.more !== undefined && (row.opens ?? row.typed) !== undefined)("a view hidden and shown again keeps the pages it loaded, and reads them again under what is open", async () => {
      const shell = (mode: "visible" | "hidden") => <Activity mode={mode}>{row.render()}</Activity>;
      view = render(shell("visible"));
      await world.settle();
      await row.ready?.(world);
      await world.settle();
      await row.more!.apply(world);
      const field = await (row.opens ?? row.typed)!(world);
      await hideAndShowAgain(view, shell, world, row.trailingMs);
      expect(field.isConnected).toBe(true);
      expect(shown(row.shows.after)).toBe(true);
      expect(shown(row.more!.shows)).toBe(true);
    });

    test.runIf(row.malformed !== undefined)("one malformed entry is left out and counted; the rest show", async () => {
      world.malformed = true;
      await mount();
      expect(shown(row.shows.before)).toBe(true);
      expect(screen.getByText(row.malformed!)).toBeInTheDocument();
    });
  });
}
