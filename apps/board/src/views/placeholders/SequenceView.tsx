import { ViewPlaceholder } from "./ViewPlaceholder";

export function SequenceView() {
  return <ViewPlaceholder label="Sequence" />;
}
