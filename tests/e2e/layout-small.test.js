// The window on a small screen: 1920×1080 at a scale of 2, a 960×540 logical
// work area, a common laptop setting. The window fits the screen, every item
// of the sidebar can be reached, and in every view each action of its panels
// and forms can be brought into the window and pressed.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { createHome } from "../standin/harness.js";
import { activeView as V, unreachableControls } from "./lib/layout.js";
import { boardOnHome, closeBoardOnHome } from "./lib/standin-board.js";
import { slugOf, tourSteps, VIEWS } from "./lib/view-tour.js";

let home;
let daemons;
let board;
before(async () => {
  home = await createHome({ seed: true });
  ({ daemons, board } = await boardOnHome(home, { env: { GDK_SCALE: "2" }, screen: "1920x1080" }));
});
after(() => closeBoardOnHome({ board, daemons, home }));

const { walk } = tourSteps(() => board);

test("the window is no larger than the screen's work area", async () => {
  const size = await board.exec("return { width: outerWidth, height: outerHeight, screenWidth: screen.availWidth, screenHeight: screen.availHeight, scale: devicePixelRatio }");
  assert.equal(size.scale, 2);
  assert.ok(size.width <= size.screenWidth && size.height <= size.screenHeight, `a ${size.width}×${size.height} window on a ${size.screenWidth}×${size.screenHeight} screen`);
  await board.screenshot("layout-960x540-foreman");
});

test("every item of the sidebar can be reached", async () => {
  assert.deepEqual(await board.exec(unreachableControls("document.querySelector('nav')")), []);
});

describe("at 960×540", () => {
  for (const view of VIEWS)
    test(`${view.label}: every action of the view, its panel and its form can be reached`, async () => {
      const problems = [];
      const slug = `layout-960x540-${slugOf(view)}`;
      await walk(view, async (state) => {
        await board.screenshot(`${slug}${state}`);
        for (const c of await board.exec(unreachableControls(V))) problems.push(`${state || "view"}: "${c.text}" at ${c.top}–${c.bottom}${c.over ? `, under ${c.over}` : ""}`);
      });
      assert.deepEqual(problems, []);
    });
});
