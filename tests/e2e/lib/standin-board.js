// A board on a stand-in home: its daemons started, the window up to the main shell.
import { createHome, startDaemons } from "../../standin/harness.js";
import { until } from "../../standin/lib/until.js";
import { launchBoard, makeUserDirs } from "./board.js";

const contextListRead = (home) => home.calls().some((c) => c.app === "orlim" && c.args[0] === "context" && c.args[1] === "list");

/** `env` adds to the board's environment (GDK_SCALE); `screen` asks for a private screen of that size. */
export async function boardOnHome(home, { shellTimeout = 60000, env = {}, screen } = {}) {
  const daemons = await startDaemons(home);
  let board;
  try {
    board = await launchBoard({ env: { ...makeUserDirs(home.dir), ...home.env, ...env }, screen });
    await board.waitFor("return !!document.querySelector('[data-testid=board-root]')", { timeout: shellTimeout, message: "the main shell" });
    // Views read unscoped until the context list is in, and again across the
    // contexts once it is; a test starts once the list has been read.
    await until(() => contextListRead(home), "the context list read", { timeout: shellTimeout });
  } catch (error) {
    await board?.close();
    await daemons.stop();
    throw error;
  }
  return { daemons, board };
}

/** A new home (`createHome`'s options) with a board on it; a failure leaves nothing running and removes the home. */
export async function boardOnNewHome(homeOptions = { seed: true }, boardOptions = {}) {
  const home = await createHome(homeOptions);
  try {
    return { home, ...(await boardOnHome(home, boardOptions)) };
  } catch (error) {
    await home.cleanup();
    throw error;
  }
}

/** Ends what `boardOnHome` started and removes the home; any of them may be missing. */
export async function closeBoardOnHome({ board, daemons, home }) {
  await board?.close();
  await daemons?.stop();
  await home?.cleanup();
}
