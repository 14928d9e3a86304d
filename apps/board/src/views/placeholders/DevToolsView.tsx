import { ViewPlaceholder } from "./ViewPlaceholder";

export function DevToolsView() {
  return <ViewPlaceholder label="Dev Tools" />;
}
