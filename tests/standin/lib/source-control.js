// The gh and git stand-ins: pull-request states and checkout branches from
// the state file (state.sourceControl), nothing else.

const usage = (program, argv) => ({ code: 2, stdout: '', stderr: `${program}: unsupported invocation: ${argv.join(' ')}\n` });

function gh(state, argv) {
  const [pr, view, url, json, fields, ...rest] = argv;
  if (pr !== 'pr' || view !== 'view' || url === undefined || json !== '--json' || fields === undefined || rest.length > 0) return usage('gh', argv);
  const record = state.sourceControl?.pullRequests?.[url];
  if (!record) return { code: 1, stdout: '', stderr: `no pull requests found for ${url}\n` };
  const picked = {};
  for (const field of fields.split(',')) if (Object.hasOwn(record, field)) picked[field] = record[field];
  return { code: 0, stdout: `${JSON.stringify(picked)}\n`, stderr: '' };
}

function git(state, argv) {
  const [flag, dir, ...rest] = argv;
  if (flag !== '-C' || dir === undefined) return usage('git', argv);
  const repo = state.sourceControl?.repos?.[dir];
  if (!repo) return { code: 128, stdout: '', stderr: `fatal: cannot change to '${dir}': No such file or directory\n` };
  const query = rest.join(' ');
  if (query === 'symbolic-ref --short refs/remotes/origin/HEAD') {
    if (!repo.originHead) return { code: 128, stdout: '', stderr: 'fatal: ref refs/remotes/origin/HEAD is not a symbolic ref\n' };
    return { code: 0, stdout: `${repo.originHead}\n`, stderr: '' };
  }
  if (query === 'rev-parse --abbrev-ref HEAD') return { code: 0, stdout: `${repo.head ?? 'HEAD'}\n`, stderr: '' };
  return usage('git', argv);
}

export function sourceControlAnswer(state, program, argv) {
  if (program === 'gh') return gh(state, argv);
  if (program === 'git') return git(state, argv);
  return usage(program, argv);
}
