import type { Project } from "../../services/projects/client";
import { indexRows, mergeCodeIndex, noRowsText } from "./model";

const project = (id: string, name: string, codeIndexable = true): Project => ({ id, name, slug: name.toLowerCase(), root: `/src/${name}`, codeIndexable });
const personal = { contextId: "p", store: "p" };
const team = { contextId: "t", store: "t" };

test("the first context wins a shared project id, and its actions run there", () => {
  const merged = mergeCodeIndex([
    { target: personal, value: { projects: [project("a", "Mine")], statuses: [{ projectId: "a", fileCount: 3, lastIndexedAt: null }] } },
    { target: team, value: { projects: [project("a", "Theirs"), project("b", "Team")], statuses: [{ projectId: "a", fileCount: 99, lastIndexedAt: "x" }] } },
  ]);
  const rows = indexRows(merged);
  expect(rows.map((r) => [r.project.name, r.target?.contextId, r.status?.fileCount ?? 0])).toEqual([
    ["Mine", "p", 3],
    ["Team", "t", 0],
  ]);
});

test("projects that are not indexable are left out even with a status; orphan statuses are ignored", () => {
  const merged = mergeCodeIndex([
    {
      target: personal,
      value: {
        projects: [project("a", "Off", false)],
        statuses: [
          { projectId: "a", fileCount: 5, lastIndexedAt: "x" },
          { projectId: "zz", fileCount: 1, lastIndexedAt: "x" },
        ],
      },
    },
  ]);
  expect(indexRows(merged)).toEqual([]);
  expect(noRowsText(merged)).toBe("No indexable projects, toggle code-indexing on a project in the Projects screen.");
  expect(noRowsText(mergeCodeIndex([]))).toBe("No projects registered, add one in the Projects screen first.");
});
