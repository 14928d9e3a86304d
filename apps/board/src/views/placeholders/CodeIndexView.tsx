import { ViewPlaceholder } from "./ViewPlaceholder";

export function CodeIndexView() {
  return <ViewPlaceholder label="Code Index" />;
}
