// Where the status providers of the services and their header pills plug
// into the main shell.
import type { HeaderProps } from "../shell-ui/Header";
import { useStatusHeaderSlots } from "../shell-ui/status/header-slots";

// The outer tree (foreman status, clock format, usage unit, usage status) and
// the inner one inside navigation (messaging, Deputy chat).
export { ServiceProviders, ServiceSessionProviders } from "../services/providers";

export type ServiceHeaderSlots = Pick<HeaderProps, "statusLine" | "servicePills" | "usage" | "deputyWaiting" | "notifications">;

/** The header's status line, pills, usage chips, Deputy button and bell, read from the providers above. */
export function useServiceHeaderSlots(): ServiceHeaderSlots {
  return useStatusHeaderSlots();
}
