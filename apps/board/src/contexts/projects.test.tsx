import { act, render, screen, waitFor } from "@testing-library/react";
import { Activity } from "react";
import userEvent from "@testing-library/user-event";
import { ok, type Result } from "../bridge/result";
import { installFakeRunner, printed, type FakeCliRunner } from "../services/testing/fake-runner";
import { getToasts } from "../ui/toast-store";
import { ContextDirectoryProvider } from "./ContextDirectoryProvider";
import { ContextFilter } from "./ContextFilter";
import { useContextProjects } from "./projects";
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
});
afterEach(() => {
  restore();
});

function Probe({ enabled }: { enabled?: boolean }) {
  const state = useContextProjects({ enabled });
  const labels = state.projects.map((p) => `${state.nameById.get(p.id)}|${state.slugById.get(p.id)}|${state.contextOfProject.get(p.id) ?? "-"}`);
  return (
    <>
      <p data-testid="probe">{`${state.loaded ? "loaded" : "reading"}: ${labels.join(", ")}`}</p>
      <button type="button" onClick={() => void state.refresh()}>
        Refresh projects
      </button>
    </>
  );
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

test("across contexts the personal list wins a shared id, labels name the context, and a failed context warns and keeps its projects", async () => {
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
  await userEvent.selectOptions(screen.getByLabelText("Context"), "Atlas (admin)");
  await userEvent.selectOptions(screen.getByLabelText("Context"), "All contexts");
  // Atlas keeps the projects it had when all contexts were last read.
  await waitFor(() => expect(probe()).toBe("loaded: Board · Personal|board · Personal|p, Shared copy · Atlas|shared copy · Atlas|t, Atlas app · Atlas|atlas app · Atlas|t"), patient);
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

test("a single context reads unscoped, keeps its projects when a re-read fails, stays loaded meanwhile, and waits while disabled", async () => {
  const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
  fake.answer("project", printed([project("a", "Board")]));
  const view = renderWith([personal], false);
  await act(async () => {});
  expect(probe()).toBe("reading: ");
  expect(fake.calls).toHaveLength(0);

  view.rerender(
    <ContextDirectoryProvider read={async () => ok([personal])}>
      <Probe enabled />
    </ContextDirectoryProvider>,
  );
  await waitFor(() => expect(probe()).toBe("loaded: Board|board|-"), patient);
  expect(fake.last()?.contextId).toBeUndefined();

  let answer: (run: ReturnType<typeof printed>) => void = () => {};
  fake.on("project", () => new Promise((resolve) => (answer = resolve)));
  await userEvent.click(screen.getByRole("button", { name: "Refresh projects" }));
  // A re-read keeps the list loaded for the pickers.
  expect(probe()).toBe("loaded: Board|board|-");
  await act(async () => answer({ code: 2, stderr: "no db\n" }));
  await waitFor(() => expect(warn).toHaveBeenCalledWith("[board] project list failed", expect.any(Error)), patient);
  expect(probe()).toBe("loaded: Board|board|-");
  warn.mockRestore();
});

test("ten consumers and view switches share one run per context, also long after it; Refresh reads again, for the consumers that read after it", async () => {
  fake.on("project", (call) => printed([project(`${call.contextId}1`, `In ${call.contextId}`)]));
  const Views = ({ shown, forms }: { shown: number; forms: number }) => (
    <ContextDirectoryProvider read={async () => ok([personal, team])}>
      {[0, 1].map((view) => (
        <Activity key={view} mode={shown === view ? "visible" : "hidden"}>
          {Array.from({ length: 5 + (view === 0 ? forms : 0) }, (_, i) => (
            <Probe key={i} />
          ))}
        </Activity>
      ))}
    </ContextDirectoryProvider>
  );
  const view = render(<Views shown={0} forms={0} />);
  await waitFor(() => expect(screen.getAllByTestId("probe")[0]?.textContent).toBe("loaded: In p · Personal|in p · Personal|p, In t · Atlas|in t · Atlas|t"), patient);
  const later = vi.spyOn(Date, "now").mockReturnValue(Date.now() + 60_000);
  for (const shown of [1, 0, 1]) {
    view.rerender(<Views shown={shown} forms={0} />);
    await act(async () => {});
  }
  // A form opened later names the same projects without a read of its own.
  view.rerender(<Views shown={0} forms={1} />);
  await waitFor(() => expect(screen.getAllByTestId("probe")[5]?.textContent).toMatch(/^loaded: In p /), patient);
  expect(fake.calls.map((c) => c.contextId ?? "-")).toEqual(["-", "p", "t"]);

  await userEvent.click(screen.getAllByRole("button", { name: "Refresh projects" })[0]!);
  await waitFor(() => expect(fake.calls.map((c) => c.contextId ?? "-")).toEqual(["-", "p", "t", "p", "t"]), patient);
  later.mockRestore();
});

test("a context whose project list fails keeps its projects, and says so once", async () => {
  fake.on("project", (call) => printed([project(`${call.contextId}1`, `In ${call.contextId}`)]));
  renderWith([personal, team]);
  await waitFor(() => expect(probe()).toBe("loaded: In p · Personal|in p · Personal|p, In t · Atlas|in t · Atlas|t"), patient);
  fake.on("project", (call) => (call.contextId === "t" ? { code: 2, stderr: "no table\n" } : printed([project("p1", "In p")])));
  const before = getToasts().length;
  for (let i = 0; i < 2; i++) {
    await userEvent.click(screen.getByRole("button", { name: "Refresh projects" }));
    await waitFor(() => expect(fake.calls).toHaveLength(5 + 2 * i), patient);
    await act(async () => {});
  }
  expect(probe()).toBe("loaded: In p · Personal|in p · Personal|p, In t · Atlas|in t · Atlas|t");
  expect(getToasts().slice(before).map((t) => t.message)).toEqual(["Atlas: project list failed (exit 2): no table"]);
});
