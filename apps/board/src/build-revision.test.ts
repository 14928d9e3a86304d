import { releaseBuildId } from "./build-revision";
import { isDevelopmentBuildId } from "./views/build-id";

test.each<[string, string | undefined, () => string, string]>([
  ["a given id wins", " 1a2b3c ", () => "ffff", "1a2b3c"],
  ["else the checkout's revision", undefined, () => "9f8e7d6c5b4a\n", "9f8e7d6c5b4a"],
  ["a blank given id falls back to the revision", "  ", () => "abc123", "abc123"],
])("%s", (_name, given, revision, id) => {
  expect(releaseBuildId(given, revision)).toBe(id);
});

test.each<[string, () => string]>([
  ["no git", () => {
    throw new Error("not a git repository");
  }],
  ["an empty revision", () => ""],
])("a build with %s fails instead of passing for a development build", (_name, revision) => {
  expect(() => releaseBuildId(undefined, revision)).toThrow(/needs a build id/);
});

test.each([
  ["dev", true],
  [" dev ", true],
  ["", true],
  ["   ", true],
  ["development", false],
  ["1a2b3c4d", false],
])("build id %j counts as development: %s", (id, development) => {
  expect(isDevelopmentBuildId(id)).toBe(development);
});
