import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';
import { createHome } from './harness.js';
import { installLingering, lingerFiles } from './lingering.js';
import { processesWith, runningIn } from './lib/processes.js';
import { until } from './lib/until.js';

test('cleanup ends a writer left running in the home, and only that home\'s, before the home goes', async () => {
  const [home, other] = [await createHome({ seed: false }), await createHome({ seed: false })];
  try {
    const tmp = installLingering(home.orlimHome, 'foreman');
    const otherTmp = installLingering(other.orlimHome, 'foreman');
    for (const h of [home, other]) assert.equal((await h.run('foreman', ['check'])).code, 0);
    await until(() => lingerFiles(tmp).length > 0 && lingerFiles(otherTmp).length > 0, 'both writers', { timeout: 10000, every: 50 });
    await until(() => processesWith(runningIn(home.dir)).length > 0, 'the writer to outlive the program', { timeout: 10000, every: 50 });

    await home.cleanup();
    assert.equal(fs.existsSync(home.dir), false, 'the home is gone');
    assert.deepEqual(processesWith(runningIn(home.dir)), []);
    // The other home's writer goes on.
    const written = lingerFiles(otherTmp).length;
    await until(() => lingerFiles(otherTmp).length > written, 'the other writer to go on', { timeout: 5000, every: 50 });
  } finally {
    await home.cleanup();
    await other.cleanup();
  }
  assert.equal(fs.existsSync(other.dir), false);
});
