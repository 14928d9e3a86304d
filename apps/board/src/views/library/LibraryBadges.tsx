import { Badge } from "../../ui/Badge";

export function CategoryBadge({ category }: { category: string }) {
  return <Badge tone="muted">{category}</Badge>;
}

export function FormatBadge({ format }: { format: string }) {
  return <Badge tone="muted">{format}</Badge>;
}

export function ProjectBadge({ project }: { project?: { label: string; removed: boolean } | null }) {
  if (!project) return null;
  return <Badge tone={project.removed ? "dim" : "purpleSubtle"}>{project.label}</Badge>;
}
