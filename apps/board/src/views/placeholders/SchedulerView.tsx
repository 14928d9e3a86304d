import { ViewPlaceholder } from "./ViewPlaceholder";

export function SchedulerView() {
  return <ViewPlaceholder label="Scheduler" />;
}
