import { ViewPlaceholder } from "./ViewPlaceholder";

export function BrainView() {
  return <ViewPlaceholder label="Brain" />;
}
