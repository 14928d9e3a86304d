import { registeredViews, selectRegisteredViews, viewRegistry } from "./registry";
import { viewSections } from "./types";

test("the registry holds every view once, in sidebar order, each in a known section", () => {
  expect(viewRegistry.map((v) => v.id)).toEqual([
    "foreman",
    "scheduler",
    "deputy",
    "sequence",
    "dispatch",
    "brain",
    "memory",
    "library",
    "code-index",
    "ideas",
    "sequence-design",
    "projects",
    "messaging",
    "usage",
    "settings",
    "dev-tools",
  ]);
  const sections = new Set(viewSections.map((s) => s.id));
  expect(viewRegistry.every((v) => sections.has(v.section))).toBe(true);
  expect(viewRegistry.find((v) => v.id === "brain")?.readOnly).toEqual({ apps: ["brain", "directives"] });
  expect(viewRegistry.filter((v) => v.devOnly).map((v) => v.id)).toEqual(["dev-tools"]);
});

test("a release build leaves out development-only views; the registry keeps their rows", () => {
  expect(selectRegisteredViews(viewRegistry, false).map((v) => v.id)).not.toContain("dev-tools");
  expect(selectRegisteredViews(viewRegistry, false)).toHaveLength(15);
  expect(selectRegisteredViews(viewRegistry, true)).toHaveLength(16);
  // Tests run without a build revision, which makes a development build.
  expect(registeredViews).toHaveLength(16);
});
