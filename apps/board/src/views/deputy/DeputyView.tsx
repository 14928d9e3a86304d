import { useEffect, useRef, useState } from "react";
import { useCloseChatOnInstanceChange, useDeputyChat } from "../../services/deputy/chat";
import { useForemanStatus } from "../../services/foreman/status";
import { useMessaging } from "../../services/messaging/provider";
import { useNow } from "../../utils/use-now";
import { useNavigation, useNavigationIntent } from "../navigation";
import { ChatPanel } from "./ChatPanel";
import { DeputyScreen } from "./DeputyScreen";
import type { DeputyDeps } from "./deps";
import { gateStateLabel } from "./model";
import { useDeputyData, type DeputyDataReads } from "./useDeputyData";

export interface DeputyViewProps {
  reads?: DeputyDataReads;
  deps?: DeputyDeps;
}

/** The chat session is the application root's: leaving the view keeps it open. */
export function DeputyView({ reads, deps }: DeputyViewProps) {
  const { data, slow, reload } = useDeputyData(reads);
  const chat = useDeputyChat();
  const { refresh: recount } = useMessaging();
  const { status: foreman } = useForemanStatus();
  const { navigate } = useNavigation();
  const [highlightId, setHighlightId] = useState<string | null>(null);

  useCloseChatOnInstanceChange(data.kind === "ready" ? data.status.instance.id : data.kind === "none" ? null : undefined);

  // The chat's commands change the instance: read again after each (not for the first value).
  const seenRevision = useRef(chat.revision);
  useEffect(() => {
    if (chat.revision === seenRevision.current) return;
    seenRevision.current = chat.revision;
    void reload();
  }, [chat.revision, reload]);

  useNavigationIntent("deputy", (intent) => {
    if (intent.kind === "row") setHighlightId(intent.id);
  });

  const ticking =
    data.kind === "ready" && (Boolean(data.status.activity) || data.status.liveGates.some((g) => gateStateLabel(g.state).inFlight));
  const nowMs = useNow(1000, ticking);
  const daemon = foreman.kind === "ready" ? (foreman.report.services.deputy ?? null) : null;

  return (
    <DeputyScreen
      data={data}
      slow={slow}
      daemon={daemon}
      nowMs={nowMs}
      deps={deps}
      highlightId={highlightId}
      chat={<ChatPanel chat={chat} />}
      onChanged={() => Promise.all([reload(), recount()])}
      onOpenRun={(runId) => navigate("sequence", { kind: "row", id: runId })}
      onOpenTurn={(jobId) => navigate("dispatch", { kind: "row", id: jobId })}
    />
  );
}
