import { ViewPlaceholder } from "./ViewPlaceholder";

export function IdeasView() {
  return <ViewPlaceholder label="Ideas" />;
}
