import type { HeaderProps } from "../Header";
import { deputyEscalations } from "../../services/foreman/report";
import { useForemanStatus } from "../../services/foreman/status";
import { useMessaging } from "../../services/messaging/provider";
import { useUsageStatus } from "../../services/usage/status";
import { useNow } from "../../utils/use-now";
import { DeputyWaitingButton } from "../DeputyWaitingButton";
import { ForemanStatusLine } from "./ForemanStatusLine";
import { NotificationPopover } from "./NotificationPopover";
import { ServicePills } from "./ServicePills";
import { UsageHeader } from "./UsageHeader";

export type StatusHeaderSlots = Pick<HeaderProps, "statusLine" | "servicePills" | "usage" | "deputyWaiting" | "notifications">;

// Each slot reads its provider inside its own region, so a report it cannot read fails only there.
function DeputyWaiting() {
  const { unread, readError } = useMessaging();
  return <DeputyWaitingButton count={deputyEscalations(unread).length} readError={readError} />;
}

/** The header's status line, pills, usage chips, Deputy button and bell, read from the status providers. */
export function useStatusHeaderSlots(): StatusHeaderSlots {
  const foreman = useForemanStatus();
  const usage = useUsageStatus();
  // Lease and schema ages move with the clock, not only with new reports.
  const now = useNow(30_000);
  return {
    statusLine: <ForemanStatusLine status={foreman.status} slow={foreman.slow} now={now} />,
    servicePills: <ServicePills status={foreman.status} now={now} />,
    usage: <UsageHeader usage={usage} />,
    deputyWaiting: <DeputyWaiting />,
    notifications: <NotificationPopover />,
  };
}
