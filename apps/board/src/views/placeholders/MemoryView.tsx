import { ViewPlaceholder } from "./ViewPlaceholder";

export function MemoryView() {
  return <ViewPlaceholder label="Memory" />;
}
