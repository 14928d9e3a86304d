import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles.css";
import { App } from "./App";
import { loadDaemonPorts } from "./daemons/ports";
import { installWindowErrorHooks, setupTelemetry } from "./telemetry/setup";
import { captureError } from "./telemetry/client";
import { RegionBoundary, RegionReporterContext } from "./ui/RegionBoundary";

// Nothing renders before the daemon ports are known: every client builds its
// addresses from them. The boot page's splash shows meanwhile.
await loadDaemonPorts();
void setupTelemetry().catch(() => undefined);
installWindowErrorHooks(window);

const reportRegion = (error: unknown, region: string) => captureError(error, region);

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <RegionReporterContext value={reportRegion}>
        <RegionBoundary region="board" offerReload>
          <App />
        </RegionBoundary>
      </RegionReporterContext>
    </StrictMode>,
  );
  // The first frame that shows the interface; benchmarks read this mark.
  requestAnimationFrame(() => requestAnimationFrame(() => performance.mark("board:first-frame")));
}
