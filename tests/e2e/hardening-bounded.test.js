// Inputs far over what the board takes, against the real executable: a 256 MiB
// plan and gate artefact left where workers write, and a setup tool that
// floods its output. Each is refused or cut while the window keeps answering
// and memory stays flat, and the normal path works beside and after it.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";
import { installBundledCli } from "../standin/bundled-cli.js";
import { createHome, startDaemons, WORLD } from "../standin/harness.js";
import { FORMS_WORLD } from "../standin/lib/world/forms.js";
import { OVERSIZED as O, seedOversizedWorld } from "../standin/lib/world/hostile.js";
import { makeUserDirs, withBoard } from "./lib/board.js";
import { boardPid, describeLiveness, sampleLiveness, treeRss } from "./lib/liveness.js";
import { boardOnHome, closeBoardOnHome } from "./lib/standin-board.js";

const detail = "[aria-label='Run detail']";
const riseLimitMiB = 256;

function assertBounded(label, before, result, board) {
  console.log(describeLiveness(label, before, result));
  assert.deepEqual(result.failures, [], `${label}: the page answers within 3 s at every sample`);
  for (const k of ["board", "web"])
    assert.ok(result.peak[k] - before[k] < riseLimitMiB, `${label}: ${k} rose ${(result.peak[k] - before[k]).toFixed(0)} MiB`);
  assert.ok(boardPid(board.driverPid), `${label}: the board is still running`);
}

describe("oversized files a worker leaves", () => {
  test("a 256 MiB plan and gate artefact are refused with their size while normal ones show", async () => {
    const home = await createHome({ seed: true });
    const files = seedOversizedWorld(home);
    let opened = {};
    try {
      opened = await boardOnHome(home);
      const { board } = opened;
      const selectRun = async (id) => {
        await board.waitFor(`return !!document.querySelector("main tr[data-run-id='${id}']")`, { timeout: 60000, message: `the row of ${id}` });
        await board.exec("document.querySelector(`main tr[data-run-id='${arguments[0]}']`).click()", id);
        await board.waitFor(`return document.querySelector("${detail} h2 span")?.title === ${JSON.stringify(id)}`, { timeout: 20000, message: `the detail of ${id}` });
      };
      // Retried: the block is drawn again as the plan's path is looked up.
      const openPlan = () =>
        board.waitFor(
          `const s = [...document.querySelectorAll("${detail} summary")].find((x) => x.innerText.includes('Proposed plan'));
           if (s && !s.parentElement.open) s.click(); return !!s?.parentElement.open;`,
          { timeout: 20000, message: "the plan block, open" },
        );
      await board.exec("[...document.querySelectorAll('li > button[aria-label]')].find((x) => x.getAttribute('aria-label') === 'Sequence').click()");
      const before = treeRss(board.driverPid);

      // The plan: refused by its size, the window answering all along.
      await selectRun(O.runs.hugePlan);
      assert.ok(await openPlan(), "the plan block");
      const planRefusal = `${files.hugePlan} is 256 MiB; files over 4 MiB are not shown`;
      const planSeen = () => board.exec(`return document.querySelector("${detail} [data-testid=file-not-shown]")?.innerText ?? null`);
      const plan = await sampleLiveness(board.driver, { driverPid: board.driverPid, durationMs: 60000, until: async () => (await planSeen()) === planRefusal });
      assert.equal(await planSeen(), planRefusal);
      assertBounded("256 MiB plan", before, plan, board);
      await board.screenshot("hardening-bounded-plan");
      // The native read alone, timed.
      const started = Date.now();
      const read = await board.invoke("plugin:fs|read_text_file", { path: files.hugePlan });
      console.log(`256 MiB plan: read_text_file refused in ${Date.now() - started} ms`);
      assert.deepEqual(read, { err: planRefusal });

      // A normal plan shows.
      await selectRun(O.runs.plainPlan);
      await board.waitFor(
        `const s = [...document.querySelectorAll("${detail} summary")].find((x) => x.innerText.includes('Proposed plan'));
         if (s && !s.parentElement.open) s.click();
         return document.querySelector("${detail}").innerText.includes('Write the change.');`,
        { timeout: 30000, message: "the normal plan" },
      );

      // The merge gate's artefact, 256 MiB, then its normal text.
      await selectRun(FORMS_WORLD.runs.mergeGate);
      const artefactRefusal = `${files.artefact} is 256 MiB; files over 4 MiB are not shown`;
      const gateSeen = () => board.exec(`return document.querySelector("${detail} section[aria-label^='Gate'] [data-testid=file-not-shown]")?.innerText ?? null`);
      const gate = await sampleLiveness(board.driver, { driverPid: board.driverPid, durationMs: 60000, until: async () => (await gateSeen()) === artefactRefusal });
      assert.equal(await gateSeen(), artefactRefusal);
      assertBounded("256 MiB gate artefact", before, gate, board);
      await board.screenshot("hardening-bounded-artefact");
      files.restoreArtefact();
      await selectRun(O.runs.plainPlan);
      await selectRun(FORMS_WORLD.runs.mergeGate);
      await board.waitFor(`return document.querySelector("${detail} section[aria-label^='Gate']")?.innerText.includes('Switch the readers.')`, {
        timeout: 30000,
        message: "the normal artefact",
      });
    } catch (error) {
      const shot = await opened.board?.screenshot("failed-hardening-bounded-files").catch(() => null);
      if (shot) error.message += `\n(screenshot: ${shot})`;
      throw error;
    } finally {
      await closeBoardOnHome({ ...opened, home });
    }
  });
});

// A report the runner reads from its `--out` file is program output: one over
// the page's 4 MiB file limit still arrives, and the view applies its own rule.
describe("a report over the page's file limit", () => {
  test("a library document of 5 MiB is read through --out and shown as too long, beside a small one", async () => {
    const home = await createHome({ seed: true });
    const big = "f9000000-0000-4000-8000-000000000009";
    const stamp = new Date().toISOString();
    home.mutateState((s) => {
      s.library.push({
        id: big, title: "Very long export", category: "note", format: "markdown", scope: "global", projectId: null, tags: [],
        sourcePath: null, createdAt: stamp, updatedAt: stamp, contextId: WORLD.contexts.personal,
        body: `${"x".repeat(1023)}\n`.repeat(5 * 1024),
      });
      return s;
    });
    let opened = {};
    try {
      opened = await boardOnHome(home);
      const { board } = opened;
      const view = "document.querySelector('[data-testid=library-view]')";
      const panel = `${view}?.querySelector('section[aria-label="Library document"]')`;
      await board.exec("document.querySelector('button[aria-label=Library]').click()");
      const open = async (id, text) => {
        await board.waitFor(`return !!${view}?.querySelector('[data-document-id="${id}"]')`, { timeout: 90000, message: `the row of ${id}` });
        await board.exec(`${view}.querySelector('[data-document-id="${id}"]').click()`);
        await board.waitFor(`return /${text}|library get failed/.test(${panel}?.innerText ?? '')`, { timeout: 60000, message: `the document ${id}` });
        return board.exec(`return ${panel}.innerText`);
      };
      const shown = await open(big, "documents over");
      assert.match(shown, /This document is 5 MiB; documents over 4 MiB are not shown\./);
      assert.doesNotMatch(shown, /library get failed/);
      await board.screenshot("hardening-bounded-library-report");
      assert.match(await open("f1000000-0000-4000-8000-000000000006", "second reviewer"), /Every Atlas change gets a second reviewer\./);
    } catch (error) {
      const shot = await opened.board?.screenshot("failed-hardening-bounded-report").catch(() => null);
      if (shot) error.message += `\n(screenshot: ${shot})`;
      throw error;
    } finally {
      await closeBoardOnHome({ ...opened, home });
    }
  });
});

describe("a setup tool that floods its output", () => {
  // A first-run home whose carried tool floods as `flood` says.
  async function floodingUser(flood) {
    const home = await createHome();
    await startDaemons(home);
    fs.rmSync(path.join(home.orlimHome, "setup-complete"));
    const resources = path.join(home.dir, "resources");
    const tool = installBundledCli(resources, { lineDelayMs: 20, flood });
    const env = { ...makeUserDirs(home.dir), ...home.env, ORLIM_BOARD_RESOURCE_DIR: resources };
    return { home, tool, env, resources };
  }

  const cases = [
    { name: "lines for 30 s", flood: { kind: "lines", seconds: 30 }, duration: 120000 },
    { name: "one endless line", flood: { kind: "endless-line" }, duration: 120000 },
  ];
  for (const c of cases) {
    test(`${c.name}: the window answers, memory stays flat, and a normal setup works after`, async () => {
      const user = await floodingUser(c.flood);
      try {
        await withBoard(`hardening-bounded-setup-${c.flood.kind}`, { env: user.env }, async (board) => {
          const button = (label) =>
            `const b = [...document.querySelectorAll('button')].find((x) => x.innerText.trim() === ${JSON.stringify(label)}); if (b) b.click(); return !!b;`;
          await board.waitFor("return !!document.querySelector('[data-testid=provision-wizard] fieldset')", { timeout: 30000, message: "the questions" });
          const before = treeRss(board.driverPid);
          assert.ok(await board.exec(button("Install and set up")), "the install button");
          const ended = () => board.exec("return !!document.querySelector('[data-testid=provision-wizard] [role=alert]')");
          const run = await sampleLiveness(board.driver, { driverPid: board.driverPid, durationMs: c.duration, until: ended });
          const outcome = await board.exec("return document.querySelector('[data-testid=provision-wizard] [role=alert]')?.innerText ?? null");
          const note = await board.exec("return document.querySelector('[data-testid=setup-log-note]')?.innerText ?? null");
          console.log(`setup ${c.name}: ${outcome}; ${note}`);
          assert.ok(outcome, "the run ended with an error");
          await board.screenshot(`hardening-bounded-setup-${c.flood.kind}`);
          assertBounded(`setup ${c.name}`, before, run, board);
          if (c.flood.kind === "endless-line")
            assert.match(outcome ?? "", /the program printed more than 64 MiB on one stream; the run was ended$/);
          const log = await board.exec("return document.querySelector('[data-testid=setup-log]')?.innerText.split('\\n').length ?? 0");
          assert.ok(log <= 2000, `the pane draws only the lines on screen (${log})`);
          // The same tool, now normal, sets up.
          const config = path.join(user.tool.dir, "bundled-cli.json");
          fs.writeFileSync(config, JSON.stringify({ ...JSON.parse(fs.readFileSync(config, "utf8")), flood: null }));
          assert.ok(await board.exec(button("Try again")), "the Try again button");
          await board.waitFor("return document.querySelector('[data-testid=setup-log]')?.innerText.includes('setup finished') && !!document.querySelector('[data-testid=provision-wizard] button') && [...document.querySelectorAll('button')].some((b) => b.innerText.trim() === 'Continue')", {
            timeout: 30000,
            message: "the normal setup's log and results",
          });
          await board.screenshot(`hardening-bounded-setup-${c.flood.kind}-after`);
        })();
      } finally {
        await user.home.cleanup();
      }
    });
  }
});
