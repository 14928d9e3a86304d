// The projects and brain views against the stand-in orchestrator, in one board session.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { seriousFindings } from "./lib/axe.js";
import { createHome, WORLD } from "../standin/harness.js";
import { boardOnHome, closeBoardOnHome } from "./lib/standin-board.js";
import { addProjectsWorld, MORE_PROJECTS } from "../standin/lib/world/projects.js";
import { enter, field } from "./lib/operator.js";

const projectsView = "[data-testid=projects-view]";
const brainView = "[data-testid=brain-view]";
const openView = (label) => `document.querySelector('button[aria-label="${label}"]').click()`;
const textOf = (scope) => `(document.querySelector('${scope}')?.textContent ?? '')`;
const clickButton = (scope, text) =>
  `[...document.querySelectorAll('${scope} button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)}).click()`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const knowledgeApps = new Set(["project", "brain", "memory", "library"]);

describe("projects and brain views", () => {
  let home;
  let daemons;
  let board;
  // Programs the previous step started may still be ending: the window opens once the
  // call log has been still for 3 s.
  const idleCalls = async (ms) => {
    for (let n = -1, waited = 0; n !== home.calls().length && waited < 30000; waited += 3000) {
      n = home.calls().length;
      await sleep(3000);
    }
    home.clearCalls();
    await sleep(ms);
    return home.calls().filter((c) => knowledgeApps.has(c.app));
  };

  before(async () => {
    home = await createHome({ seed: true });
    home.mutateState((s) => addProjectsWorld(s, WORLD));
    ({ daemons, board } = await boardOnHome(home));
  });
  after(() => closeBoardOnHome({ board, daemons, home }));

  test("projects: the stand-in's projects as a tree, with team states", async () => {
    await board.exec(openView("Projects"));
    await board.waitFor(`return document.querySelectorAll('${projectsView} tbody tr').length === 5`, { timeout: 90000, message: "five project rows" });
    const ids = await board.exec(`return [...document.querySelectorAll('${projectsView} tbody tr')].map((r) => r.dataset.projectId)`);
    assert.deepEqual([...ids].sort(), [...Object.values(WORLD.projects), ...Object.values(MORE_PROJECTS)].sort());
    const row = (id) => `document.querySelector('${projectsView} tr[data-project-id="${id}"]')`;
    // The child follows its parent, indented.
    assert.equal(await board.exec(`return ${row(MORE_PROJECTS.boardDocs)}.previousElementSibling.dataset.projectId`), WORLD.projects.board);
    await board.waitFor(`return ${row(MORE_PROJECTS.atlasWeb)}.textContent.includes('Not bound here')`, { timeout: 30000, message: "the unbound team project" });
    await board.waitFor(`return ${row(MORE_PROJECTS.boardDocs)}.textContent.includes('Local only')`, { timeout: 30000, message: "the share offer" });
    await board.screenshot("projects-view");
    assert.deepEqual(await seriousFindings(board, projectsView), []);
  });

  test("projects: a save sends every field of the form, the edited one changed", async () => {
    await board.exec(`document.querySelector('${projectsView} tr[data-project-id="${MORE_PROJECTS.boardDocs}"]').click()`);
    await board.waitFor(`return ${textOf(projectsView)}.includes('edit project, board-docs')`, { message: "the edit panel" });
    assert.ok(await enter(board, field("#project-slug"), "handbook"));
    await board.screenshot("projects-editor");
    home.clearCalls();
    await board.exec(clickButton(projectsView, "Save changes"));
    await board.waitFor(`return !${textOf(projectsView)}.includes('edit project,') && ${textOf(projectsView)}.includes('handbook')`, {
      timeout: 60000,
      message: "the saved slug in the list",
    });
    const writes = home.calls().filter((c) => c.app === "project" && !["list", "bindings"].includes(c.args[0]));
    assert.deepEqual(writes.map((c) => c.args), [
      ["update", MORE_PROJECTS.boardDocs, "--name", "Board docs", "--root", "/home/op/src/board/docs", "--slug", "handbook", "--no-index", "--docs-glob", ""],
    ]);
    const stored = home.readState().projects.find((p) => p.id === MORE_PROJECTS.boardDocs);
    assert.deepEqual([stored.name, stored.slug], ["Board docs", "handbook"], "the other fields stay as they were");
    assert.equal(home.readState().projects.find((p) => p.id === MORE_PROJECTS.boardDocs).fullSuite, undefined, "no full-suite mode was stored");
  });

  test("projects: binding the team project reaches the stand-in", async () => {
    await board.exec(`document.querySelector('${projectsView} tr[data-project-id="${MORE_PROJECTS.atlasWeb}"]').click()`);
    await board.waitFor("return !!document.querySelector('#bind-folder')", { message: "the bind panel" });
    assert.ok(await enter(board, field("#bind-folder"), "/home/op/src/atlas/web"));
    await board.exec(clickButton(projectsView, "Bind"));
    await board.waitFor(`return ${textOf("[data-testid=bind-result]")}.includes('Bound at /home/op/src/atlas/web.')`, { timeout: 60000, message: "the bind outcome" });
    const bound = home.readState().bindings.find((b) => b.projectId === MORE_PROJECTS.atlasWeb);
    assert.equal(bound?.root, "/home/op/src/atlas/web");
    // The list is read again and the project is bound here now.
    await board.waitFor(`return !document.querySelector('${projectsView} tr[data-project-id="${MORE_PROJECTS.atlasWeb}"]').textContent.includes('Not bound here')`, {
      timeout: 60000,
      message: "the reloaded list",
    });
    await board.exec(`document.querySelector('${projectsView} button[aria-label=Close]').click()`);
  });

  test("projects: idle, the view starts no program", async () => {
    const calls = await idleCalls(15000);
    console.log(`[idle] projects shown: ${calls.length} knowledge programs in 15 s`);
    assert.deepEqual(calls, []);
  });

  test("projects: a failed refresh keeps the tree with its note", async () => {
    home.setFault("project list", { code: 2, stderr: "project database is locked" });
    await board.exec(clickButton(projectsView, "Refresh"));
    await board.waitFor(`return ${textOf(projectsView)}.includes('project list refresh failed, showing the last good read')`, { timeout: 60000, message: "the refresh note" });
    assert.equal(await board.exec(`return document.querySelectorAll('${projectsView} tbody tr').length`), 5);
    const rect = await board.driver.manage().window().getRect();
    await board.driver.manage().window().setRect({ width: 1280, height: 800 });
    await board.screenshot("projects-refresh-failed-1280");
    await board.driver.manage().window().setRect({ width: rect.width, height: rect.height });
    home.setFault("project list", { code: 0, report: [] });
    await board.exec(clickButton(projectsView, "Refresh"));
    await board.waitFor(`return ${textOf(projectsView)}.includes('No projects yet, add one with “New project”.')`, { timeout: 60000, message: "the empty list" });
    await board.screenshot("projects-empty");
    home.setFault("project list", null);
    await board.exec(clickButton(projectsView, "Refresh"));
    await board.waitFor(`return document.querySelectorAll('${projectsView} tbody tr').length === 5`, { timeout: 60000, message: "the list back" });
  });

  test("brain: a search shows the stand-in's records, directives and code", async () => {
    await board.exec(openView("Brain"));
    await board.waitFor(`return ${textOf(brainView)}.includes('Type to search.')`, { timeout: 60000, message: "the idle brain view" });
    await board.screenshot("brain-idle");
    await board.waitFor(`return !!document.querySelector('#brain-project option[value="${WORLD.projects.board}"]')`, { timeout: 60000, message: "the project choices" });
    assert.ok(await enter(board, field("#brain-project"), WORLD.projects.board));
    assert.ok(await enter(board, field(`${brainView} input[type=search]`), "board tests"));
    await board.waitFor(`return !!document.querySelector('${brainView} [data-code-id]')`, { timeout: 60000, message: "the search results" });
    const keys = await board.exec(`return [...document.querySelectorAll('${brainView} [data-hit-key]')].map((b) => b.dataset.hitKey)`);
    assert.ok(keys.includes("memory:e1000000-0000-4000-8000-000000000001"), keys.join());
    assert.ok(keys.includes("library:f1000000-0000-4000-8000-000000000002"), keys.join());
    const searches = home.calls().filter((c) => c.app === "brain");
    assert.ok(searches.length > 0 && searches.every((c) => c.args.includes("--project") && c.args.includes(WORLD.projects.board)));
    assert.match(await board.exec(`return ${textOf(brainView)}`), /Directives/);
    await board.screenshot("brain-results");
    assert.deepEqual(await seriousFindings(board, brainView), []);
  });

  test("brain: hits open in the detail pane", async () => {
    home.clearCalls();
    await board.exec(`document.querySelector('${brainView} [data-hit-key="memory:e1000000-0000-4000-8000-000000000001"]').click()`);
    await board.waitFor(`return [...document.querySelectorAll('${brainView} pre')].some((p) => p.textContent.includes('Run the board tests with npm test'))`, {
      timeout: 60000,
      message: "the memory detail",
    });
    const get = home.calls().find((c) => c.app === "memory" && c.args[0] === "get");
    assert.equal(get?.args[1], "e1000000-0000-4000-8000-000000000001");
    await board.exec(`document.querySelector('${brainView} [data-code-id]').click()`);
    await board.waitFor(`return ${textOf(brainView)}.includes('Open in Code Index')`, { message: "the code panel" });
    await board.screenshot("brain-code-file");
  });

  test("brain: the selection and its detail survive a switch to another view and back, without a new search", async () => {
    await board.exec(`document.querySelector('${brainView} [data-hit-key="memory:e1000000-0000-4000-8000-000000000001"]').click()`);
    const detailShown = `return [...document.querySelectorAll('${brainView} pre')].some((p) => p.textContent.includes('Run the board tests with npm test'))`;
    await board.waitFor(detailShown, { timeout: 60000, message: "the memory detail" });
    home.clearCalls();
    await board.exec(openView("Projects"));
    await board.waitFor(`return !!document.querySelector('${projectsView}')?.offsetParent`, { timeout: 60000, message: "the projects view" });
    await board.exec(openView("Brain"));
    await board.waitFor(`return !!document.querySelector('${brainView}')?.offsetParent`, { timeout: 60000, message: "the brain view again" });
    await sleep(1500);
    assert.ok(await board.exec(detailShown), "the memory detail is still open");
    assert.equal(await board.exec(`return document.querySelector('${brainView} input[type=search]').value`), "board tests");
    assert.deepEqual(home.calls().filter((c) => c.app === "brain"), [], "no new search");
  });

  test("brain: idle, the view starts no program", async () => {
    const calls = await idleCalls(15000);
    console.log(`[idle] brain shown: ${calls.length} knowledge programs in 15 s`);
    assert.deepEqual(calls, []);
  });

  test("brain: a failed search shows its error", async () => {
    home.setFault("brain search", { code: 2, stderr: "brain index is locked" });
    assert.ok(await enter(board, field(`${brainView} input[type=search]`), "limits"));
    await board.waitFor(`return ${textOf(brainView)}.includes('brain search failed, ')`, { timeout: 60000, message: "the search failure" });
    await board.screenshot("brain-error");
    home.setFault("brain search", null);
  });
});
