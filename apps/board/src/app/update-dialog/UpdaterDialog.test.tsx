import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { err, ok } from "../../bridge/result";
import type { Quiescence } from "../../services/quiescence/client";
import type { AppUpdateOffer, ApplyCallbacks } from "../../services/updater/client";
import { UpdaterDialog, type UpdaterOperations } from "./UpdaterDialog";

// Rendering a whole view is slow on a loaded machine; the default leaves no room.
vi.setConfig({ testTimeout: 15_000 });

const offer: AppUpdateOffer = { version: "1.7.0", currentVersion: "1.6.1", notes: "  Faster start.  ", handle: 7 };
const quiet: Quiescence = { quiet: true, blockers: [] };

function operations(over: Partial<UpdaterOperations> = {}) {
  const ops: UpdaterOperations = {
    platform: vi.fn(async () => "linux" as const),
    check: vi.fn(async () => ok<AppUpdateOffer | null>(offer)),
    quiescence: vi.fn(async () => quiet),
    apply: vi.fn(async () => ok(undefined)),
    release: vi.fn(async () => undefined),
    ...over,
  };
  return ops;
}

test("Windows shows only the manual notice and asks nothing", async () => {
  const ops = operations({ platform: vi.fn(async () => "windows" as const) });
  render(<UpdaterDialog onClose={() => {}} operations={ops} />);
  expect(await screen.findByText(/Updates are manual during the Windows preview/)).toBeInTheDocument();
  expect(screen.getByRole("heading")).toHaveTextContent("Updates");
  expect(screen.queryByRole("button", { name: /Update and restart/ })).toBeNull();
  expect(ops.check).not.toHaveBeenCalled();
  expect(ops.quiescence).not.toHaveBeenCalled();
});

test("an offer while work is in flight is held until a re-check finds it quiet", async () => {
  const reads = [{ quiet: false, blockers: [{ kind: "sequence", count: 1, detail: "1 sequence run" }] }, quiet] as Quiescence[];
  const ops = operations({ quiescence: vi.fn(async () => reads.shift() as Quiescence) });
  const { unmount } = render(<UpdaterDialog onClose={() => {}} operations={ops} />);
  expect(await screen.findByText("In flight: 1 sequence run.")).toBeInTheDocument();
  expect(screen.getByRole("heading")).toHaveTextContent("A new version of Orlim is ready");
  expect(screen.getByText("Faster start.")).toBeInTheDocument();
  expect(screen.getByRole("button", { name: "Update and restart" })).toBeDisabled();
  expect(screen.getByText("Updating restarts the services, which would end everything in flight above.")).toBeInTheDocument();
  fireEvent.click(screen.getByRole("button", { name: "Re-check" }));
  await waitFor(() => expect(screen.getByRole("button", { name: "Update and restart" })).toBeEnabled());
  unmount();
  expect(ops.release).toHaveBeenCalledWith(offer);
});

test("no update names this build's version and repeats no reason", async () => {
  render(<UpdaterDialog onClose={() => {}} operations={operations({ check: vi.fn(async () => ok(null)) })} />);
  expect(await screen.findByText("You are on the latest version (1.6.1).")).toBeInTheDocument();
  expect(screen.getByRole("button", { name: "Update and restart" })).toBeDisabled();
  expect(screen.queryByText("You are on the latest version.")).toBeNull();
});

test("a failed check is an alert", async () => {
  render(<UpdaterDialog onClose={() => {}} operations={operations({ check: vi.fn(async () => err(new Error("offline"))) })} />);
  expect(await screen.findByRole("alert")).toHaveTextContent("Could not check for updates: offline");
});

test("progress shows while downloading, the close button is off, and a failed download can be retried", async () => {
  let callbacks: ApplyCallbacks | undefined;
  let finish: (r: Awaited<ReturnType<UpdaterOperations["apply"]>>) => void = () => {};
  const apply = vi.fn((_o: AppUpdateOffer, cb: ApplyCallbacks) => {
    callbacks = cb;
    return new Promise<Awaited<ReturnType<UpdaterOperations["apply"]>>>((resolve) => (finish = resolve));
  });
  render(<UpdaterDialog onClose={() => {}} operations={operations({ apply })} />);
  const update = await screen.findByRole("button", { name: "Update and restart" });
  await waitFor(() => expect(update).toBeEnabled());
  fireEvent.click(update);
  act(() => callbacks?.onProgress(250, 1000));
  expect(screen.getByText("downloading… 25%")).toBeInTheDocument();
  expect(screen.getByRole("button", { name: "Close" })).toBeDisabled();
  await act(async () => finish(err({ stage: "downloading", message: "signature mismatch" })));
  expect(screen.getByRole("alert")).toHaveTextContent("The download failed, and nothing was changed: signature mismatch");
  const retry = screen.getByRole("button", { name: "Try again" });
  expect(retry).toBeEnabled();
  fireEvent.click(retry);
  expect(apply).toHaveBeenCalledTimes(2);
  expect(apply.mock.calls[1]?.[0]).toBe(offer);
});
