import { ViewPlaceholder } from "./ViewPlaceholder";

export function SequenceDesignView() {
  return <ViewPlaceholder label="Sequence Design" />;
}
