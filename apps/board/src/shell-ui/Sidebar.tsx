import { memo } from "react";
import { ChevronDown, ChevronRight, PanelLeftClose, PanelLeftOpen } from "lucide-react";
import type { ViewEntry, ViewId } from "../views/types";
import { cx } from "../ui/cx";
import { logoUrl } from "./logo";
import { sidebarBlocks, useFoldedSections } from "./sidebar-sections";
import { SidebarItem } from "./SidebarItem";

export interface SidebarProps {
  views: readonly ViewEntry[];
  activeId: ViewId;
  onSelect: (id: ViewId) => void;
  collapsed: boolean;
  onToggleCollapsed: () => void;
}

export const Sidebar = memo(function Sidebar({ views, activeId, onSelect, collapsed, onToggleCollapsed }: SidebarProps) {
  const { folded, toggle } = useFoldedSections();
  const blocks = sidebarBlocks(views);
  const ToggleIcon = collapsed ? PanelLeftOpen : PanelLeftClose;

  return (
    <nav
      className={cx(
        "flex h-full shrink-0 flex-col border-r border-border bg-surface transition-[width] duration-150",
        collapsed ? "w-14" : "w-44",
      )}
    >
      <div className={cx("flex items-center gap-2 px-3 py-3", collapsed ? "flex-col" : "justify-between")}>
        <div className="flex items-center gap-2">
          <img src={logoUrl} width={20} height={20} alt={collapsed ? "orlim" : ""} className="h-5 w-5" />
          {!collapsed && <span className="text-sm font-bold tracking-[0.3em] text-accent">orlim</span>}
        </div>
        <button
          type="button"
          aria-label={collapsed ? "Expand sidebar" : "Collapse sidebar"}
          title={collapsed ? "Expand" : "Collapse"}
          onClick={onToggleCollapsed}
          className="text-text-muted transition-colors hover:text-text"
        >
          <ToggleIcon size={16} aria-hidden />
        </button>
      </div>
      <div className="flex min-h-0 flex-1 flex-col overflow-y-auto px-2 pb-2">
        {blocks.map((block, index) => {
          const items = (
            <ul className="flex flex-col gap-0.5">
              {block.views.map((view) => (
                <SidebarItem
                  key={view.id}
                  view={view}
                  active={view.id === activeId}
                  collapsed={collapsed}
                  onSelect={onSelect}
                />
              ))}
            </ul>
          );
          if (collapsed) {
            // Folded sections are ignored here: every view keeps its icon.
            return (
              <div key={block.section.id} className={cx("py-1", index > 0 && "border-t border-border")}>
                {items}
              </div>
            );
          }
          const open = !folded.has(block.section.id);
          const Chevron = open ? ChevronDown : ChevronRight;
          return (
            <div key={block.section.id} className="py-1">
              <button
                type="button"
                aria-expanded={open}
                onClick={() => toggle(block.section.id)}
                className="flex w-full items-center gap-1 px-2 py-1 text-2xs font-semibold tracking-wider text-text-muted uppercase"
              >
                <Chevron size={12} aria-hidden />
                {block.section.label}
              </button>
              {open && items}
            </div>
          );
        })}
      </div>
    </nav>
  );
});
