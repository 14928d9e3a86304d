import { memo, useEffect } from "react";
import { ContextDirectoryProvider } from "../contexts/ContextDirectoryProvider";
import { Header } from "../shell-ui/Header";
import { Sidebar } from "../shell-ui/Sidebar";
import { RegionBoundary } from "../ui/RegionBoundary";
import { Toasts } from "../ui/Toasts";
import { NavigationProvider, type Navigation } from "../views/navigation";
import { registeredViews } from "../views/registry";
import type { ViewId } from "../views/types";
import { ViewHost } from "../views/ViewHost";
import { ServiceProviders, ServiceSessionProviders, useServiceHeaderSlots } from "./service-providers";
import { GuideDock } from "./guide/GuideDock";
import { guidedPath } from "./guide/guided-paths";
import { ShellDialogs, type ShellDialogsProps } from "./shell-dialogs";

const mainShellMark = "board:main-shell";

// The header and the sidebar draw again only when their own props change, not
// with every navigation the shell takes (a flood of links navigates many times a second).
const ShellHeader = memo(function ShellHeader({ onOpenHelp }: { onOpenHelp: () => void }) {
  return <Header {...useServiceHeaderSlots()} onOpenHelp={onOpenHelp} />;
});

function ShellGuideDock({ guide, activeId }: { guide: ShellDialogsProps["guide"]; activeId: ViewId }) {
  const path = guidedPath(guide.pathId);
  if (path === null) return null;
  return (
    <GuideDock
      path={path}
      collapsed={guide.dockCollapsed}
      activeId={activeId}
      onToggleCollapsed={guide.toggleDock}
      onDismiss={guide.dismiss}
      onPickAnother={guide.openChooser}
    />
  );
}

export interface MainShellProps extends Navigation, ShellDialogsProps {
  activeViewId: ViewId;
  onSelectView: (view: ViewId) => void;
  sidebarCollapsed: boolean;
  onToggleSidebar: () => void;
  onOpenHelp: () => void;
}

/** The providers, the sidebar, the header and the view host, once no start-up gate applies. */
export function MainShell(props: MainShellProps) {
  const { activeViewId, navigate, pendingTarget, clearTarget, openUpdate } = props;
  // The first frame that shows the main shell; the start-up benchmark reads this mark.
  useEffect(() => {
    if (performance.getEntriesByName(mainShellMark).length > 0) return;
    requestAnimationFrame(() => requestAnimationFrame(() => performance.mark(mainShellMark)));
  }, []);
  return (
    <ServiceProviders>
      <ContextDirectoryProvider>
        <NavigationProvider navigate={navigate} pendingTarget={pendingTarget} clearTarget={clearTarget} openUpdate={openUpdate}>
          <ServiceSessionProviders>
            <div data-testid="board-root" className="flex h-screen w-screen overflow-hidden bg-bg font-mono text-xs text-text">
              <RegionBoundary region="Sidebar">
                <Sidebar
                  views={registeredViews}
                  activeId={activeViewId}
                  onSelect={props.onSelectView}
                  collapsed={props.sidebarCollapsed}
                  onToggleCollapsed={props.onToggleSidebar}
                />
              </RegionBoundary>
              <div className="flex min-w-0 flex-1 flex-col">
                <ShellHeader onOpenHelp={props.onOpenHelp} />
                <main className="min-h-0 flex-1 overflow-auto p-4">
                  <ViewHost views={registeredViews} activeId={activeViewId} />
                </main>
              </div>
              <RegionBoundary region="The guide">
                <ShellGuideDock guide={props.guide} activeId={activeViewId} />
              </RegionBoundary>
              <Toasts />
              <ShellDialogs
                helpOpen={props.helpOpen}
                onCloseHelp={props.onCloseHelp}
                updateOpen={props.updateOpen}
                onCloseUpdate={props.onCloseUpdate}
                guide={props.guide}
              />
            </div>
          </ServiceSessionProviders>
        </NavigationProvider>
      </ContextDirectoryProvider>
    </ServiceProviders>
  );
}
