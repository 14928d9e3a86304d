// Starts the board against the stand-in orchestrator in a throw-away home with
// the sample world. With a display the board opens normally and everything is
// removed when it closes; without one a screenshot is saved and its path printed.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { createHome, startDaemons } from "../../standin/harness.js";
import { boardBinary, capturePng, launchBoard, makeUserDirs } from "./board.js";

const home = await createHome({ seed: true });
const daemons = await startDaemons(home, { autoRunMs: 4000 });
const env = { ...makeUserDirs(home.dir), ...home.env };
console.log(`stand-in home: ${home.orlimHome} (dispatch on ${daemons.dispatchPort}, messaging on ${daemons.messagingPort})`);
try {
  if (process.env.DISPLAY && process.env.BOARD_HEADLESS !== "1") {
    const board = spawn(boardBinary, [], { env: { ...process.env, ...env }, stdio: "inherit" });
    await new Promise((resolve) => board.once("exit", resolve));
  } else {
    const target = path.resolve(process.argv[2] ?? "build/screenshots/board-standin.png");
    const board = await launchBoard({ env });
    try {
      // The first view with rows of the sample world in it, not its loading line.
      let waited = null;
      try {
        await board.waitFor("return !!document.querySelector('main tbody tr, [data-testid=foreman-service-row]')", {
          timeout: 60000,
          message: "the sample world's data in the first view",
        });
        await new Promise((r) => setTimeout(r, 500)); // panels fade in
      } catch (error) {
        waited = error;
      }
      // Saved either way: without the data it shows what the window shows instead.
      fs.mkdirSync(path.dirname(target), { recursive: true });
      fs.writeFileSync(target, await capturePng(board.driver));
      console.log(target);
      if (waited) throw waited;
    } finally {
      await board.close();
    }
  }
} finally {
  await daemons.stop();
  await home.cleanup();
}
process.exit(0);
