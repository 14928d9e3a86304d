import { ViewPlaceholder } from "./ViewPlaceholder";

export function UsageView() {
  return <ViewPlaceholder label="Usage" />;
}
