import { useCallback, useEffect, useState } from "react";
import { Header } from "./shell-ui/Header";
import { Sidebar } from "./shell-ui/Sidebar";
import { Toasts } from "./ui/Toasts";
import { ClockFormatProvider } from "./utils/clock-format";
import { NavigationProvider, navigationStep } from "./views/navigation";
import { registeredViews } from "./views/registry";
import type { NavigationIntent, NavigationTarget, ViewId } from "./views/types";
import { ViewHost } from "./views/ViewHost";

const sidebarCollapsedKey = "board:sidebar-collapsed";

function readSidebarCollapsed(): boolean {
  try {
    return window.localStorage.getItem(sidebarCollapsedKey) === "true";
  } catch {
    return false;
  }
}

// The main shell: sidebar, header and the view host. The start-up gates and
// the status providers are mounted around it once they exist.
export function App() {
  const [activeViewId, setActiveViewId] = useState<ViewId>("foreman");
  const [pendingTarget, setPendingTarget] = useState<NavigationTarget | null>(null);
  const [sidebarCollapsed, setSidebarCollapsed] = useState(readSidebarCollapsed);

  useEffect(() => {
    window.localStorage.setItem(sidebarCollapsedKey, String(sidebarCollapsed));
  }, [sidebarCollapsed]);

  const navigate = useCallback((view: ViewId, intent?: NavigationIntent) => {
    const next = navigationStep(view, intent);
    setActiveViewId(next.activeViewId);
    setPendingTarget(next.pendingTarget);
  }, []);
  const clearTarget = useCallback(() => setPendingTarget(null), []);
  const openUpdate = useCallback(() => {}, []);

  return (
    <ClockFormatProvider>
      <NavigationProvider navigate={navigate} pendingTarget={pendingTarget} clearTarget={clearTarget} openUpdate={openUpdate}>
        <div data-testid="board-root" className="flex h-screen w-screen overflow-hidden bg-bg font-mono text-xs text-text">
          <Sidebar
            views={registeredViews}
            activeId={activeViewId}
            onSelect={setActiveViewId}
            collapsed={sidebarCollapsed}
            onToggleCollapsed={() => setSidebarCollapsed((c) => !c)}
          />
          <div className="flex min-w-0 flex-1 flex-col">
            <Header onOpenHelp={() => {}} />
            <main className="min-h-0 flex-1 overflow-auto p-4">
              <ViewHost views={registeredViews} activeId={activeViewId} />
            </main>
          </div>
          <Toasts />
        </div>
      </NavigationProvider>
    </ClockFormatProvider>
  );
}
