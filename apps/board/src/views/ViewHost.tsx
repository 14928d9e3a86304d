import { Activity, memo, Suspense, useState } from "react";
import { RegionBoundary } from "../ui/RegionBoundary";
import type { ViewEntry, ViewId } from "./types";

export interface ViewHostProps {
  views: readonly ViewEntry[];
  activeId: ViewId;
}

/**
 * Mounts each view on its first visit and keeps it mounted afterwards: a view
 * left behind is hidden with its state intact, and its effects pause until it
 * is shown again. Views never visited are never loaded.
 */
export const ViewHost = memo(function ViewHost({ views, activeId }: ViewHostProps) {
  const [visited, setVisited] = useState<ReadonlySet<ViewId>>(() => new Set([activeId]));
  let seen = visited;
  if (!visited.has(activeId)) {
    seen = new Set(visited).add(activeId);
    setVisited(seen);
  }
  return (
    <>
      {views
        .filter((view) => seen.has(view.id))
        .map((view) => {
          const View = view.component;
          return (
            <Activity key={view.id} mode={view.id === activeId ? "visible" : "hidden"}>
              <div className="h-full">
                <RegionBoundary region={view.label}>
                  <Suspense fallback={null}>
                    <View />
                  </Suspense>
                </RegionBoundary>
              </div>
            </Activity>
          );
        })}
    </>
  );
});
