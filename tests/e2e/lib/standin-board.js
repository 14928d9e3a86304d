// A board on a stand-in home: its daemons started, the window up to the main shell.
import { startDaemons } from "../../standin/harness.js";
import { launchBoard, makeUserDirs } from "./board.js";

export async function boardOnHome(home, { shellTimeout = 60000 } = {}) {
  const daemons = await startDaemons(home);
  let board;
  try {
    board = await launchBoard({ env: { ...makeUserDirs(home.dir), ...home.env } });
    await board.waitFor("return !!document.querySelector('[data-testid=board-root]')", { timeout: shellTimeout, message: "the main shell" });
  } catch (error) {
    await board?.close();
    await daemons.stop();
    throw error;
  }
  return { daemons, board };
}

/** Ends what `boardOnHome` started and removes the home; any of them may be missing. */
export async function closeBoardOnHome({ board, daemons, home }) {
  await board?.close();
  await daemons?.stop();
  await home?.cleanup();
}
