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
    const target = path.resolve(process.argv[2] ?? "board-standin.png");
    const board = await launchBoard({ env });
    try {
      await board.waitFor("return !!document.querySelector('[data-testid=board-root]')", { timeout: 30000 });
      await new Promise((r) => setTimeout(r, 1500));
      fs.writeFileSync(target, await capturePng(board.driver));
      console.log(target);
    } finally {
      await board.close();
    }
  }
} finally {
  await daemons.stop();
  await home.cleanup();
}
process.exit(0);
