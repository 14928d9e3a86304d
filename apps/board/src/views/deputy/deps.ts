// The operations the deputy screen runs; tests hand in their own.
import { deputyControl, deputyEdit, deputyStart } from "../../services/deputy/client";
import { messagingAck } from "../../services/messaging/client";
import { projectList } from "../../services/projects/client";

export interface DeputyDeps {
  ack: typeof messagingAck;
  start: typeof deputyStart;
  edit: typeof deputyEdit;
  transition: typeof deputyControl;
  projects: (contextId: string | null) => ReturnType<typeof projectList>;
}

export const defaultDeputyDeps: DeputyDeps = {
  ack: messagingAck,
  start: deputyStart,
  edit: deputyEdit,
  transition: deputyControl,
  projects: (contextId) => projectList(contextId !== null ? { contextId } : undefined),
};
