import { ViewPlaceholder } from "./ViewPlaceholder";

export function LibraryView() {
  return <ViewPlaceholder label="Library" />;
}
