import { useEffect } from "react";
import { messagingRefreshDelayMs, useMessaging } from "../../services/messaging/provider";
import { useCoalescedRefresh } from "../../utils/coalesced-refresh";

/** Runs `reload` at most once per coalescing window after activity on the messaging stream. */
export function useMessagingActivityRefresh(reload: () => unknown): void {
  const { subscribeActivity } = useMessaging();
  const coalesced = useCoalescedRefresh(reload, messagingRefreshDelayMs);
  useEffect(() => subscribeActivity(coalesced), [subscribeActivity, coalesced]);
}
