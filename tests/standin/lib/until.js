// Waits until `check()` (sync or async) is true, polling; throws "timed out
// waiting for <what>" past the timeout.
export async function until(check, what, { timeout = 20000, every = 100 } = {}) {
  const deadline = Date.now() + timeout;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, every));
  }
}
