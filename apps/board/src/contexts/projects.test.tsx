import { act, render, screen, waitFor } from "@testing-library/react";
import { Activity } from "react";
import userEvent from "@testing-library/user-event";
import { ok, type Result } from "../bridge/result";
import { installFakeRunner, printed, type FakeCliRunner } from "../services/testing/fake-runner";
import { getToasts } from "../ui/toast-store";
import { ContextDirectoryProvider } from "./ContextDirectoryProvider";
import { ContextFilter } from "./ContextFilter";
import { projectsTickMs, useContextProjects } from "./projects";
import type { ContextEntry } from "./types";

const personal: ContextEntry = { tenantId: "p", tenantName: null, default: true, personal: true };
const team: ContextEntry = { tenantId: "t", tenantName: "Atlas", default: false, role: "admin" };
const project = (id: string, name: string) => ({ id, name, slug: name.toLowerCase(), root: `/src/${id}`, codeIndexable: true });

// Several fake program runs per read: a loaded machine needs more than the default second.
const patient = { timeout: 5000 };

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => {
  ({ fake, restore } = installFakeRunner());
  window.localStorage.clear();
  // Every test starts in a tick of its own: no projects read of an earlier test is shared.
  nextTick();
});
afterEach(() => {
  restore();
  clock?.mockRestore();
  clock = null;
});

/** Moves the clock past the tick in which a projects read is shared. */
let clock: { mockRestore: () => void } | null = null;
function nextTick() {
  const ahead = Date.now() + projectsTickMs + 1;
  clock?.mockRestore();
  const now = Date.now.bind(Date);
  const start = now();
  clock = vi.spyOn(Date, "now").mockImplementation(() => ahead + (now() - start));
}

function Probe({ enabled }: { enabled?: boolean }) {
  const state = useContextProjects({ enabled });
  const labels = state.projects.map((p) => `${state.nameById.get(p.id)}|${state.slugById.get(p.id)}|${state.contextOfProject.get(p.id) ?? "-"}`);
  return <p data-testid="probe">{`${state.loaded ? "loaded" : "reading"}: ${labels.join(", ")}`}</p>;
}
const probe = () => screen.getByTestId("probe").textContent;

function renderWith(entries: ContextEntry[], enabled?: boolean) {
  const read = async (): Promise<Result<ContextEntry[]>> => ok(entries);
  return render(
    <ContextDirectoryProvider read={read}>
      <ContextFilter />
      <Probe enabled={enabled} />
    </ContextDirectoryProvider>,
  );
}

test("across contexts the personal list wins a shared id, labels name the context, and a failed context warns", async () => {
  const before = getToasts().length;
  fake.on("project", (call) =>
    call.contextId === "p"
      ? printed([project("a", "Board"), project("s", "Shared")])
      : printed([project("s", "Shared copy"), project("b", "Atlas app")]),
  );
  renderWith([personal, team]);
  await waitFor(() => expect(probe()).toBe("loaded: Board · Personal|board · Personal|p, Shared · Personal|shared · Personal|p, Atlas app · Atlas|atlas app · Atlas|t"), patient);
  // Unscoped until the list arrives, then once per context.
  expect(fake.calls.map((c) => c.contextId ?? "-")).toEqual(["-", "p", "t"]);

  fake.on("project", (call) => (call.contextId === "p" ? printed([project("a", "Board")]) : { code: 2, stderr: "no db\n" }));
  // Atlas alone fails as a whole read: a console line, not a toast.
  const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
  nextTick();
  await userEvent.selectOptions(screen.getByLabelText("Context"), "Atlas (admin)");
  await userEvent.selectOptions(screen.getByLabelText("Context"), "All contexts");
  await waitFor(() => expect(probe()).toBe("loaded: Board · Personal|board · Personal|p"), patient);
  expect(getToasts().slice(before).map((t) => `${t.kind}: ${t.message}`)).toContain("warning: Atlas: project list failed (exit 2): no db");
  expect(warn).toHaveBeenCalledWith("[board] project list failed", expect.any(Error));
  warn.mockRestore();
});

test("only the latest request's answer applies", async () => {
  const pending: ((run: ReturnType<typeof printed>) => void)[] = [];
  fake.on("project", () => new Promise((resolve) => pending.push(resolve)));
  renderWith([personal, team]);

  await waitFor(() => expect(pending).toHaveLength(3), patient);
  // A new selection overtakes the earlier reads before they answer.
  await userEvent.selectOptions(screen.getByLabelText("Context"), "Atlas (admin)");
  await waitFor(() => expect(pending).toHaveLength(4), patient);
  await act(async () => pending[3]?.(printed([project("b", "Atlas app")])));
  await waitFor(() => expect(probe()).toBe("loaded: Atlas app|atlas app|t"), patient);
  await act(async () => {
    pending[0]?.(printed([project("old", "Stale")]));
    pending[1]?.(printed([project("old1", "Stale too")]));
    pending[2]?.(printed([project("old2", "Stale as well")]));
  });
  expect(probe()).toBe("loaded: Atlas app|atlas app|t");
});

test("a single context reads unscoped, keeps its projects when a re-read fails, and waits while disabled", async () => {
  const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
  fake.answer("project", printed([project("a", "Board")]));
  const view = renderWith([personal], false);
  await act(async () => {});
  expect(probe()).toBe("reading: ");
  expect(fake.calls).toHaveLength(0);

  const rerender = (enabled: boolean) =>
    view.rerender(
      <ContextDirectoryProvider read={async () => ok([personal])}>
        <Probe enabled={enabled} />
      </ContextDirectoryProvider>,
    );
  rerender(true);
  await waitFor(() => expect(probe()).toBe("loaded: Board|board|-"), patient);
  expect(fake.last()?.contextId).toBeUndefined();

  fake.answer("project", { code: 2, stderr: "no db\n" });
  nextTick();
  rerender(false);
  rerender(true);
  await waitFor(() => expect(warn).toHaveBeenCalledWith("[board] project list failed", expect.any(Error)), patient);
  expect(probe()).toBe("loaded: Board|board|-");
  warn.mockRestore();
});

test("ten consumers and three view switches share one run per context in a tick", async () => {
  fake.on("project", (call) => printed([project(`${call.contextId}1`, `In ${call.contextId}`)]));
  const Views = ({ shown }: { shown: number }) => (
    <ContextDirectoryProvider read={async () => ok([personal, team])}>
      {[0, 1].map((view) => (
        <Activity key={view} mode={shown === view ? "visible" : "hidden"}>
          {Array.from({ length: 5 }, (_, i) => (
            <Probe key={i} />
          ))}
        </Activity>
      ))}
    </ContextDirectoryProvider>
  );
  const view = render(<Views shown={0} />);
  await waitFor(() => expect(screen.getAllByTestId("probe")[0]?.textContent).toBe("loaded: In p · Personal|in p · Personal|p, In t · Atlas|in t · Atlas|t"), patient);
  for (const shown of [1, 0, 1]) {
    view.rerender(<Views shown={shown} />);
    await act(async () => {});
  }
  await waitFor(() => expect(screen.getAllByTestId("probe")[5]?.textContent).toMatch(/^loaded: In p /), patient);
  expect(fake.calls.map((c) => c.contextId ?? "-")).toEqual(["-", "p", "t"]);
});
