import { ViewPlaceholder } from "./ViewPlaceholder";

export function ForemanView() {
  return <ViewPlaceholder label="Foreman" />;
}
