import { ViewPlaceholder } from "./ViewPlaceholder";

export function DispatchView() {
  return <ViewPlaceholder label="Dispatch" />;
}
