// Where the status providers of the services and their header pills plug
// into the main shell. Until they exist these pass their children through
// and the header shows only its fixed parts.
import type { ReactNode } from "react";
import type { HeaderProps } from "../shell-ui/Header";

/** The outer provider tree: foreman status, usage unit, usage status. */
export function ServiceProviders({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}

/** The inner provider tree, inside navigation: messaging, Deputy chat. */
export function ServiceSessionProviders({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}

export type ServiceHeaderSlots = Pick<HeaderProps, "statusLine" | "servicePills" | "usage" | "deputyWaiting" | "notifications">;

/** The header's status line, pills, usage chips, Deputy button and bell, read from the providers above. */
export function useServiceHeaderSlots(): ServiceHeaderSlots {
  return {};
}
