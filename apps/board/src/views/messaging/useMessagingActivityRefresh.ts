import { useEffect } from "react";
import { messagingRefreshDelayMs, useMessaging } from "../../services/messaging/provider";
import type { Read } from "../../utils/reads";

/** Reads again once per burst of activity on the messaging stream. */
export function useMessagingActivityRefresh(read: Pick<Read<unknown, unknown>, "soon">): void {
  const { subscribeActivity } = useMessaging();
  const { soon } = read;
  useEffect(() => subscribeActivity(() => soon(messagingRefreshDelayMs)), [subscribeActivity, soon]);
}
