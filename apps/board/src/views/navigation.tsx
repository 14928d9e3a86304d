import { createContext, useContext, useMemo, type ReactNode } from "react";
import type { NavigationIntent, NavigationTarget, ViewId } from "./types";

export interface Navigation {
  /** Shows the view; with an intent it becomes the pending target, without one the target is cleared. */
  navigate: (view: ViewId, intent?: NavigationIntent) => void;
  pendingTarget: NavigationTarget | null;
  clearTarget: () => void;
  openUpdate: () => void;
}

const NavigationContext = createContext<Navigation | null>(null);

export interface NavigationProviderProps extends Navigation {
  children?: ReactNode;
}

/** Publishes the application root's navigation to every view. */
export function NavigationProvider({ navigate, pendingTarget, clearTarget, openUpdate, children }: NavigationProviderProps) {
  const value = useMemo(
    () => ({ navigate, pendingTarget, clearTarget, openUpdate }),
    [navigate, pendingTarget, clearTarget, openUpdate],
  );
  return <NavigationContext.Provider value={value}>{children}</NavigationContext.Provider>;
}

export function useNavigation(): Navigation {
  const navigation = useContext(NavigationContext);
  if (!navigation) throw new Error("useNavigation must be called inside <NavigationProvider>");
  return navigation;
}

/**
 * The next navigation state for `navigate(view, intent)`: the view becomes
 * active and the target is the intent for it, or none.
 */
export function navigationStep(view: ViewId, intent?: NavigationIntent): { activeViewId: ViewId; pendingTarget: NavigationTarget | null } {
  return { activeViewId: view, pendingTarget: intent ? { view, intent } : null };
}
