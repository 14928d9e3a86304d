// Starts the board under its own display, waits for the interface to render,
// saves a screenshot and prints its path. The throw-away user it starts the
// board as is removed afterwards.
import path from "node:path";
import fs from "node:fs";
import { capturePng, launchBoard, makeUserDirs } from "./board.js";

const target = path.resolve(process.argv[2] ?? "build/screenshots/board.png");
const env = process.env.BOARD_USE_REAL_HOME === "1" ? {} : makeUserDirs();
let board;
let failed = false;
try {
  board = await launchBoard({ env });
  // The main shell, or a start-up screen such as not-installed for a fresh user.
  await board.waitFor("return document.getElementById('root').childElementCount > 0", {
    timeout: 30000,
    message: "the interface to render",
  });
  await new Promise((r) => setTimeout(r, 500));
  fs.mkdirSync(path.dirname(target), { recursive: true });
  fs.writeFileSync(target, await capturePng(board.driver));
  console.log(target);
} catch (error) {
  failed = true;
  console.error(error);
} finally {
  await board?.close();
  if (env.HOME) fs.rmSync(env.HOME, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
