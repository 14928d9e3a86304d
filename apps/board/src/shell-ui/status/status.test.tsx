import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ReactNode } from "react";
import { failWith } from "../../bridge/result";
import type { ForemanReport, ForemanStatus } from "../../services/foreman/report";
import type { Message } from "../../services/messaging/message";
import { MessagingProvider, type MessagingDeps } from "../../services/messaging/provider";
import { defaultUsageConfig } from "../../services/usage/client";
import type { UsageSnapshot } from "../../services/usage/meters";
import { NavigationProvider } from "../../views/navigation";
import { ForemanStatusLine } from "./ForemanStatusLine";
import { NotificationPopover } from "./NotificationPopover";
import { ServicePills } from "./ServicePills";
import { UsageHeader } from "./UsageHeader";

const ready = (report: Partial<ForemanReport>): ForemanStatus => ({
  kind: "ready",
  report: { overall: "green", checkedAt: "t", services: {}, ...report },
});

describe("the foreman status line and pills", () => {
  // The hover carries the whole line, which a narrow header truncates, and what explains it.
  it.each<[ForemanStatus, string, string, string?]>([
    [{ kind: "loading" }, "loading", "checking services…"],
    [{ kind: "error", message: "failed to run orlim-foreman: spawn ENOENT" }, "error", "Services unavailable", "Services unavailable\nfailed to run orlim-foreman: spawn ENOENT"],
    [{ kind: "error", message: "foreman check printed an unrecognised report (exit 0)" }, "error", "Foreman check failed", "Foreman check failed\nforeman check printed an unrecognised report (exit 0)"],
    [ready({ services: { a: { green: true, detail: "" } } }), "green", "all 1 services green"],
    [ready({ overall: "red", services: { a: { green: false, detail: "" }, b: { green: true, detail: "" } } }), "red", "1 of 2 down: a"],
    // A failed check after a good one says the check failed, not the kept report's green; the hover keeps the report's line.
    [
      { kind: "ready", report: { overall: "green", checkedAt: "t", services: { a: { green: true, detail: "" } } }, refreshError: "foreman check failed: bad arguments" },
      "error",
      "Foreman check failed",
      "Foreman check failed\nforeman check failed: bad arguments\nlast good report: all 1 services green",
    ],
    [
      { kind: "ready", report: { overall: "green", checkedAt: "t", services: { a: { green: true, detail: "" } } }, refreshError: "failed to run orlim-foreman: spawn ENOENT" },
      "error",
      "Services unavailable",
      "Services unavailable\nfailed to run orlim-foreman: spawn ENOENT\nlast good report: all 1 services green",
    ],
  ])("%j", (status, state, text, hover = text) => {
    render(<ForemanStatusLine status={status} />);
    expect(screen.getByTestId("foreman-status")).toHaveAttribute("data-state", state);
    expect(screen.getByTestId("foreman-status-text")).toHaveTextContent(text);
    expect(screen.getByTestId("foreman-status-text")).toHaveAttribute("title", hover);
  });

  // A check out that has not answered says so in the line, before its limit; the hover keeps what the line said.
  it.each<[ForemanStatus, string, string]>([
    [{ kind: "loading" }, "loading", "orlim-foreman check has not answered for 10 s\nchecking services…"],
    [ready({ services: { a: { green: true, detail: "" } } }), "green", "orlim-foreman check has not answered for 10 s\nall 1 services green"],
  ])("a slow check over %j", (status, state, hover) => {
    render(<ForemanStatusLine status={status} slow="orlim-foreman check has not answered for 10 s" />);
    const text = "orlim-foreman check has not answered for 10 s";
    expect(screen.getByTestId("foreman-status")).toHaveAttribute("data-state", state);
    expect(screen.getByTestId("foreman-status-text")).toHaveTextContent(text);
    expect(screen.getByTestId("foreman-status-text")).toHaveAttribute("title", hover);
  });

  it("shows only the pills that have something to say", () => {
    const { rerender } = render(<ServicePills status={ready({ services: { a: { green: true, detail: "" } } })} />);
    expect(screen.queryByTestId(/^pill-/)).toBeNull();
    rerender(
      <ServicePills
        status={ready({
          supervisor: { running: true, code: { stale: true } },
          services: { a: { green: true, detail: "", code: { stale: true } } },
          install: { finished: false, detail: "gateway not installed", fix: "orlim setup" },
        })}
      />,
    );
    expect(screen.getByTestId("pill-supervisor")).toHaveTextContent("supervisor: stale code");
    expect(screen.getByTestId("pill-stale-code")).toHaveTextContent("a: stale code");
    expect(screen.getByTestId("pill-install")).toHaveAttribute("title", "gateway not installed — run orlim setup");
    expect(screen.queryByTestId("pill-schema")).toBeNull();
  });
});

describe("the usage part of the header", () => {
  const snapshot: UsageSnapshot = {
    provider: "claude",
    ok: true,
    meters: [{ id: "five", label: "5h", utilization: 0.9, resetsAt: null }],
  };
  const usage = (status: Parameters<typeof UsageHeader>[0]["usage"]["status"]) => ({
    status,
    config: defaultUsageConfig,
    warnPct: 80,
    policy: "paid" as const,
    threshold: 0.85,
  });
  const nav = (children: ReactNode) => (
    <NavigationProvider navigate={() => {}} pendingTarget={null} clearTarget={() => {}} openUpdate={() => {}}>
      {children}
    </NavigationProvider>
  );

  it("says usage is unavailable with the error as its hover text", () => {
    render(nav(<UsageHeader usage={usage({ kind: "error", message: "usage get failed (exit 2): x" })} />));
    expect(screen.getByTestId("usage-unavailable")).toHaveAttribute("title", "usage get failed (exit 2): x");
  });

  it("shows a chip per meter with its admission state and percent", () => {
    render(nav(<UsageHeader usage={usage({ kind: "ready", snapshots: [snapshot] })} />));
    const chip = screen.getByTestId("usage-chip");
    expect(chip).toHaveTextContent("claude 5h:Held (included)90%");
    expect(chip.getAttribute("title")?.split("\n").slice(0, 3)).toEqual([
      "Policy: paid",
      "Threshold: 85% inclusive",
      "Controlling included meter: 5h at 90%",
    ]);
  });

  it("a failed read after a good one keeps the chips and says usage is unavailable beside them", () => {
    render(nav(<UsageHeader usage={usage({ kind: "ready", snapshots: [snapshot], refreshError: "usage get failed (exit 2): x" })} />));
    expect(screen.getByTestId("usage-chip")).toHaveTextContent("claude 5h");
    expect(screen.getByTestId("usage-unavailable")).toHaveAttribute("title", "usage get failed (exit 2): x");
  });

  it("says how many meters it left out, beside the chips of the others", () => {
    render(nav(<UsageHeader usage={usage({ kind: "ready", snapshots: [{ ...snapshot, unreadableMeters: 1 }] })} />));
    expect(screen.getByTestId("usage-chip")).toHaveTextContent("claude 5h");
    expect(screen.getByTestId("usage-unreadable")).toHaveTextContent("usage: 1 meter could not be read");
  });

  it("shows nothing while loading", () => {
    const { container } = render(nav(<UsageHeader usage={usage({ kind: "loading" })} />));
    expect(container).toBeEmptyDOMElement();
  });
});

describe("the notification bell", () => {
  const msg = (id: string, fields: Partial<Message> = {}): Message => ({
    id,
    kind: "info",
    status: "delivered",
    target: { kind: "user" },
    title: `title ${id}`,
    createdAt: "2025-06-01T12:00:00Z",
    ...fields,
  });

  function mount(list: Message[] | MessagingDeps["list"], navigate = vi.fn(), openUpdate = vi.fn()) {
    const deps: MessagingDeps = { list: typeof list === "function" ? list : async () => ({ ok: true, value: list }), markDelivered: async () => ({ ok: true, value: null }), notify: async () => {} };
    render(
      <NavigationProvider navigate={navigate} pendingTarget={null} clearTarget={() => {}} openUpdate={openUpdate}>
        <MessagingProvider deps={deps}>
          <NotificationPopover />
        </MessagingProvider>
      </NavigationProvider>,
    );
    return { navigate, openUpdate };
  }

  it("counts the unread messages and colours the badge by the worst", async () => {
    const list = Array.from({ length: 10 }, (_, i) => msg(`m${i}`, { severity: i === 0 ? "warning" : i === 1 ? "error" : "info" }));
    mount(list);
    const bell = await screen.findByRole("button", { name: "10 unread messages, 1 error" });
    expect(within(bell).getByTestId("notification-badge")).toHaveTextContent("9+");
    expect(within(bell).getByTestId("notification-badge")).toHaveAttribute("data-severity", "error");
    // Hovering opens the popover (a click toggles it).
    await userEvent.hover(bell);
    expect(screen.getByTestId("notification-popover")).toHaveTextContent("10 unread");
    expect(screen.getByTestId("messaging-live")).toHaveTextContent("offline");
  });

  it("opens where a message leads, and an update message opens the update dialog", async () => {
    const { navigate, openUpdate } = mount([msg("j", { sourceRef: { jobId: "job1" } }), msg("u", { sourceRef: { updateVersion: "2.0.0" } })]);
    await userEvent.hover(await screen.findByRole("button", { name: "2 unread messages" }));
    const rows = screen.getAllByTestId("notification-row");
    await userEvent.click(rows[0]!);
    expect(navigate).toHaveBeenCalledWith("dispatch", { kind: "row", id: "job1" });
    expect(screen.queryByTestId("notification-popover")).toBeNull();
    await userEvent.unhover(screen.getByTestId("notification-bell"));
    await userEvent.hover(screen.getByTestId("notification-bell"));
    await userEvent.click(screen.getAllByTestId("notification-row")[1]!);
    expect(openUpdate).toHaveBeenCalledTimes(1);
    expect(navigate).toHaveBeenCalledTimes(1);
  });

  it("says so when nothing is unread and opens Messaging", async () => {
    const { navigate } = mount([]);
    await userEvent.hover(screen.getByRole("button", { name: "Messages" }));
    expect(screen.getByText("No new messages.")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Open Messaging" }));
    expect(navigate).toHaveBeenCalledWith("messaging");
  });

  it("says in words when the unread list could not be read", async () => {
    mount(async () => failWith("messaging list failed (exit 2): daemon offline"));
    const bell = await screen.findByRole("button", { name: "Messages, unread messages could not be read: messaging list failed (exit 2): daemon offline" });
    expect(within(bell).getByTestId("notification-read-failed")).toBeInTheDocument();
    await userEvent.hover(bell);
    expect(screen.getByTestId("notification-read-error")).toHaveTextContent("Unread messages could not be read: messaging list failed (exit 2): daemon offline");
    expect(screen.queryByText("No new messages.")).toBeNull();
  });
});
