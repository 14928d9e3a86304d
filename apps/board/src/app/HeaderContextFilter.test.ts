import { describe, expect, it } from "vitest";
import { Castle } from "lucide-react";
import { lazy } from "react";
import { headerShowsContextFilter } from "./HeaderContextFilter";
import type { ViewEntry } from "../views/types";

const component = lazy(async () => ({ default: () => null }));
const views: ViewEntry[] = [
  { id: "foreman", label: "Foreman", icon: Castle, section: "orchestration", component },
  { id: "dispatch", label: "Dispatch", icon: Castle, section: "orchestration", component, contextFilterInView: true },
];

describe("headerShowsContextFilter", () => {
  it.each([
    ["foreman", true],
    ["dispatch", false],
    ["memory", true],
  ] as const)("%s -> %s", (id, shown) => {
    expect(headerShowsContextFilter(views, id)).toBe(shown);
  });
});
