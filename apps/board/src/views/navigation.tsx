import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import type { NavigationIntent, NavigationTarget, ViewId } from "./types";

export interface Navigation {
  /** Shows the view; with an intent it becomes the pending target, without one the target is cleared. */
  navigate: (view: ViewId, intent?: NavigationIntent) => void;
  pendingTarget: NavigationTarget | null;
  clearTarget: () => void;
  openUpdate: () => void;
}

/** What a view may do with the navigation; the pending target is read apart, by `usePendingTarget`. */
export type NavigationActions = Omit<Navigation, "pendingTarget">;

// Two contexts: a navigation changes only the target, so only the readers of the target draw again.
const NavigationContext = createContext<NavigationActions | null>(null);
const PendingTargetContext = createContext<NavigationTarget | null>(null);

export interface NavigationProviderProps extends Navigation {
  children?: ReactNode;
}

/** Publishes the application root's navigation to every view. */
export function NavigationProvider({ navigate, pendingTarget, clearTarget, openUpdate, children }: NavigationProviderProps) {
  const actions = useMemo(() => ({ navigate, clearTarget, openUpdate }), [navigate, clearTarget, openUpdate]);
  return (
    <NavigationContext.Provider value={actions}>
      <PendingTargetContext.Provider value={pendingTarget}>{children}</PendingTargetContext.Provider>
    </NavigationContext.Provider>
  );
}

export function useNavigation(): NavigationActions {
  const navigation = useContext(NavigationContext);
  if (!navigation) throw new Error("useNavigation must be called inside <NavigationProvider>");
  return navigation;
}

export function usePendingTarget(): NavigationTarget | null {
  return useContext(PendingTargetContext);
}

/**
 * Takes the pending target meant for `view` once: `apply` runs during the render that first
 * sees it (so it sets the caller's own state there, not in an effect that a view shown again
 * would run twice), and the target is cleared after that render commits.
 */
export function useNavigationIntent(view: ViewId, apply: (intent: NavigationIntent) => void): void {
  const { clearTarget } = useNavigation();
  const pendingTarget = usePendingTarget();
  const mine = pendingTarget?.view === view ? pendingTarget : null;
  const [taken, setTaken] = useState<NavigationTarget | null>(null);
  if (mine !== null && mine !== taken) {
    setTaken(mine);
    apply(mine.intent);
  }
  useEffect(() => {
    if (mine !== null) clearTarget();
  }, [mine, clearTarget]);
}

/**
 * The next navigation state for `navigate(view, intent)`: the view becomes
 * active and the target is the intent for it, or none.
 */
export function navigationStep(view: ViewId, intent?: NavigationIntent): { activeViewId: ViewId; pendingTarget: NavigationTarget | null } {
  return { activeViewId: view, pendingTarget: intent ? { view, intent } : null };
}
