import { ViewPlaceholder } from "./ViewPlaceholder";

export function DeputyView() {
  return <ViewPlaceholder label="Deputy" />;
}
