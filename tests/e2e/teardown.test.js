// Closing a board on a stand-in home ends what it started before the home
// goes, also a program whose parent has already ended: nothing is left
// writing into the home once the board is closed, and the home is removed.
import assert from "node:assert/strict";
import fs from "node:fs";
import { test } from "node:test";
import { createHome } from "../standin/harness.js";
import { installLingering, lingerFiles } from "../standin/lingering.js";
import { processesWith, runningIn } from "../standin/lib/processes.js";
import { until } from "../standin/lib/until.js";
import { boardOnHome, closeBoardOnHome } from "./lib/standin-board.js";

test("closing the board ends a writer its foreman check left behind, before the home goes", async () => {
  const home = await createHome({ seed: true });
  // The header's status runs "foreman check" as the shell mounts.
  const tmp = installLingering(home.orlimHome, "foreman", { seconds: 60 });
  const { board, daemons } = await boardOnHome(home);
  try {
    await until(() => lingerFiles(tmp).length > 0, "the board to run the lingering foreman check", { timeout: 30000 });
    await board.close();
    assert.deepEqual(processesWith(runningIn(home.dir)), [], "nothing the board started still runs in the home");
    const written = lingerFiles(tmp).length;
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(lingerFiles(tmp).length, written, "nothing writes into the home any more");
  } finally {
    await closeBoardOnHome({ board, daemons, home });
  }
  assert.equal(fs.existsSync(home.dir), false, "the home is gone");
});
