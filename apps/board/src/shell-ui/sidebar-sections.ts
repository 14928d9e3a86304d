import { useEffect, useState } from "react";
import { readLocal, writeLocal } from "../utils/local-storage";
import { viewSections, type ViewEntry, type ViewSection } from "../views/types";

export const sidebarSectionsKey = "board:sidebar-sections";

/** The folded section ids from their stored JSON array; anything unreadable is the empty set. */
export function parseFoldedSections(stored: string | null): Set<string> {
  if (!stored) return new Set();
  try {
    const value: unknown = JSON.parse(stored);
    if (!Array.isArray(value)) return new Set();
    return new Set(value.filter((item): item is string => typeof item === "string"));
  } catch {
    return new Set();
  }
}


/** The set of folded sections, read once at mount and written back after every change. */
export function useFoldedSections() {
  const [folded, setFolded] = useState(() => parseFoldedSections(readLocal(sidebarSectionsKey)));
  useEffect(() => {
    writeLocal(sidebarSectionsKey, JSON.stringify([...folded]));
  }, [folded]);
  const toggle = (section: string) =>
    setFolded((previous) => {
      const next = new Set(previous);
      if (!next.delete(section)) next.add(section);
      return next;
    });
  return { folded, toggle };
}

export interface SidebarBlock {
  section: ViewSection;
  views: ViewEntry[];
}

/** The views grouped by section in section order; a section without views has no block. */
export function sidebarBlocks(views: readonly ViewEntry[]): SidebarBlock[] {
  return viewSections
    .map((section) => ({ section, views: views.filter((view) => view.section === section.id) }))
    .filter((block) => block.views.length > 0);
}
