import { ViewPlaceholder } from "./ViewPlaceholder";

export function ProjectsView() {
  return <ViewPlaceholder label="Projects" />;
}
