// A dispatch job that plays an authoring agent: it works in the draft folder
// its payload names, rewrites draft.yaml there and reports as a worker would.
import fs from 'node:fs';
import path from 'node:path';
import { HttpError } from './daemon.js';

// POST /__test/jobs/<id>/author { yaml?, summary?, fail?, intervalMs? }
export function authoringAgentRoutes({ home, route, findJob, read, driveJob }) {
  return [['POST', route, async ({ params, body }) => {
    const req = await body();
    const id = params[0];
    const dir = findJob(read(), id).payload?.project?.workingDir;
    const drafts = path.join(path.resolve(home), 'sequence-drafts') + path.sep;
    if (typeof dir !== 'string' || !path.resolve(dir).startsWith(drafts)) {
      throw new HttpError(409, `job ${id} does not work in a draft folder`);
    }
    const file = path.join(path.resolve(dir), 'draft.yaml');
    const intervalMs = req.intervalMs ?? 0;
    await driveJob(id, [
      { status: 'running' },
      { worker: { type: 'started', provider: 'claude', model: 'sonnet', orientation: 'implementer' } },
      { worker: { type: 'tool', name: 'Read', phase: 'start', summary: 'draft.yaml' } },
      { worker: { type: 'tool', name: 'Read', phase: 'end', ok: true, summary: 'draft.yaml' } },
      { worker: { type: 'tool', name: 'Write', phase: 'start', summary: 'draft.yaml' } },
    ], { intervalMs });
    if (typeof req.yaml === 'string') fs.writeFileSync(file, req.yaml);
    const failed = Boolean(req.fail);
    return driveJob(id, [
      { worker: { type: 'tool', name: 'Write', phase: 'end', ok: true, summary: 'draft.yaml' } },
      { worker: { type: 'message', text: req.summary ?? 'Rewrote the draft.' } },
      { worker: { type: 'result', result: failed ? { status: 'error', exitReason: { kind: 'harness_error', message: '' } } : { status: 'success' } } },
      { status: failed ? 'error' : 'success' },
    ], { intervalMs });
  }]];
}
