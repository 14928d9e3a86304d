// The service providers of the main shell, in the order the shell mounts them.
import type { ReactNode } from "react";
import { ClockFormatProvider } from "../utils/clock-format";
import { DeputyChatProvider } from "./deputy/chat";
import { ForemanStatusProvider } from "./foreman/status";
import { MessagingProvider } from "./messaging/provider";
import { readSequenceSettings } from "./sequence/settings";
import { UsageStatusProvider } from "./usage/status";
import { UsageUnitProvider } from "./usage/unit";

/**
 * Outside the navigation: foreman status, clock format, usage unit, usage
 * status. The clock format is read from the sequence settings here; a clock
 * format provider further out without a reader is overridden by this one.
 */
export function ServiceProviders({ children }: { children?: ReactNode }) {
  return (
    <ForemanStatusProvider>
      <ClockFormatProvider readSettings={readSequenceSettings}>
        <UsageUnitProvider>
          <UsageStatusProvider>{children}</UsageStatusProvider>
        </UsageUnitProvider>
      </ClockFormatProvider>
    </ForemanStatusProvider>
  );
}

/** Inside the navigation (message rows navigate): messaging, then the Deputy chat innermost. */
export function ServiceSessionProviders({ children }: { children?: ReactNode }) {
  return (
    <MessagingProvider>
      <DeputyChatProvider>{children}</DeputyChatProvider>
    </MessagingProvider>
  );
}
