import { memo } from "react";
import type { ViewEntry, ViewId } from "../views/types";
import { cx } from "../ui/cx";

export interface SidebarItemProps {
  view: ViewEntry;
  active: boolean;
  collapsed: boolean;
  onSelect: (id: ViewId) => void;
}

// A view change draws the two items it changes.
export const SidebarItem = memo(function SidebarItem({ view, active, collapsed, onSelect }: SidebarItemProps) {
  const Icon = view.icon;
  return (
    <li>
      <button
        type="button"
        aria-current={active ? "page" : undefined}
        aria-label={view.label}
        title={collapsed ? view.label : undefined}
        onClick={() => onSelect(view.id)}
        className={cx(
          "flex w-full items-center gap-2 rounded px-2 py-1.5 transition-colors",
          collapsed && "justify-center",
          active ? "bg-bg-active text-text" : "text-text-muted hover:bg-surface2",
        )}
      >
        <Icon size={16} className="shrink-0 text-accent" aria-hidden />
        {!collapsed && <span className="truncate">{view.label}</span>}
      </button>
    </li>
  );
});
