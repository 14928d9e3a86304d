// Waiting on the stand-in's call log, the runs the board starts, so that a
// test waits for what it checks instead of a fixed time.

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// Resolves with the logged calls that `match` once there are `count` of them.
export async function untilCalls(home, match, count, { timeout = 120000, message = `${count} calls` } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const found = home.calls().filter(match);
    if (found.length >= count) return found;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${message} (${found.length} of ${count})`);
    await pause(200);
  }
}

// Resolves once no call but those `ignore` matches has been logged for
// `stillMs` (a call is logged as its program ends): the runs the last steps
// started have ended.
export async function untilSettled(home, { ignore = () => false, stillMs = 3000, timeout = 60000 } = {}) {
  const deadline = Date.now() + timeout;
  let seen = -1;
  let since = Date.now();
  for (;;) {
    const count = home.calls().filter((c) => !ignore(c)).length;
    if (count !== seen) {
      seen = count;
      since = Date.now();
    } else if (Date.now() - since >= stillMs) return;
    if (Date.now() > deadline) throw new Error("the stand-in's call log did not settle");
    await pause(100);
  }
}
