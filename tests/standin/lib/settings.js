// Settings of the apps that have them: the schema each app describes, and the
// describe / get / set commands over the values kept in the state file.
import { CliError, EXIT, usageError } from './args.js';
import { reply } from './reply.js';

export const SETTINGS_APPS = Object.freeze([
  'orlim', 'dispatch', 'worker', 'usage', 'sequence', 'deputy', 'janitor', 'relay', 'messaging',
]);

const RUN_STATUSES = ['blocked', 'queued', 'running', 'paused', 'succeeded', 'failed', 'cancelled'];
const PROVIDERS = ['claude', 'codex', 'gemini'];
// The worker harnesses the board knows; cursor starts switched off.
const HARNESSES = ['claude', 'codex', 'copilot', 'cursor'];

const flagOf = (key) => `--${key.replace(/[.]/g, '-').replace(/([a-z0-9])([A-Z])/g, '$1-$2').toLowerCase()}`;

function d(key, type, def, extra = {}) {
  return { key, flag: flagOf(key), label: extra.label ?? key, type, default: def, ...extra };
}

export const SCHEMAS = {
  orlim: [
    d('databaseMode', 'enum', 'local', { label: 'Database', group: 'Resources', options: ['local', 'remote'], optionLabels: { local: 'Local (managed)', remote: 'Remote URL' } }),
    d('databaseUrl', 'text', '', { label: 'Database URL', group: 'Resources', writeOnly: true, visibleWhen: { key: 'databaseMode', equals: 'remote' } }),
    d('ollamaMode', 'enum', 'local', { label: 'Model host', group: 'Resources', options: ['local', 'remote', 'off'] }),
    d('ollamaHost', 'text', '', { label: 'Model host address', group: 'Resources', visibleWhen: { key: 'ollamaMode', equals: 'remote' } }),
    d('telemetry', 'boolean', true, { label: 'Send crash reports', group: 'Privacy' }),
    d('logLevel', 'enum', 'info', { label: 'Log level', group: 'Diagnostics', advanced: true, options: ['debug', 'info', 'warn', 'error'] }),
  ],
  dispatch: [
    d('maxSlots', 'number', 4, { label: 'Concurrent workers', group: 'Capacity', min: 1, max: 16, step: 1, integer: true }),
    d('usageGatePolicy', 'enum', 'paid', { label: 'Usage gate', group: 'Admission', options: ['included', 'paid', 'disabled'], help: 'Which budget the admission gate watches.' }),
    d('meterThreshold', 'number', 0.85, { label: 'Admission threshold', group: 'Admission', min: 0, max: 1, step: 0.01 }),
    d('stallTimeoutMs', 'number', 600000, { label: 'Stall timeout (ms)', group: 'Workers', advanced: true, min: 60000, integer: true }),
  ],
  worker: [
    ...HARNESSES.map((p) => d(`providerEnabled.${p}`, 'boolean', p !== 'cursor', { label: `${p} harness`, group: 'Harnesses' })),
    d('defaultProvider', 'enum', 'claude', { label: 'Default harness', group: 'Harnesses', options: HARNESSES }),
    d('maxTurns', 'number', 200, { label: 'Turn limit', group: 'Limits', min: 1, integer: true }),
  ],
  usage: [
    d('refreshIntervalMs', 'number', 300000, { label: 'Poll interval (ms)', group: 'Polling', min: 10000, integer: true }),
    d('warnAtUtilizationPct', 'number', 80, { label: 'Warn at (%)', group: 'Display', min: 1, max: 100, integer: true }),
    ...PROVIDERS.map((p) => d(`provider.${p}.header`, 'enum', 'all', { label: `${p} header meters`, group: 'Display', options: ['all', 'hide', 'five_hour', 'seven_day'] })),
  ],
  sequence: [
    d('globalWorkingDir', 'text', '', { label: 'Global working folder', group: 'Runs' }),
    d('defaultRunStatuses', 'multi-enum', '', { label: 'Default run statuses', group: 'Runs console', options: RUN_STATUSES }),
    d('defaultRunProject', 'text', '', { label: 'Default run project', group: 'Runs console' }),
    d('hideArchivedRuns', 'boolean', true, { label: 'Hide archived runs', group: 'Runs console' }),
    d('timestampClockFormat', 'enum', 'normal', { label: 'Clock', group: 'Display', options: ['normal', 'military'] }),
    d('usageDisplayUnit', 'enum', 'cost', { label: 'Usage unit', group: 'Display', options: ['cost', 'tokens', 'turns', 'time'] }),
  ],
  deputy: [
    d('passIntervalMs', 'number', 60000, { label: 'Pass interval (ms)', group: 'Cadence', min: 5000, integer: true }),
    d('defaultPreset', 'enum', 'check-with-me', { label: 'Default charter', group: 'Charter', options: ['check-with-me', 'fully-autonomous'] }),
  ],
  janitor: [
    d('retentionDays', 'number', 30, { label: 'Keep records (days)', group: 'Retention', min: 1, integer: true }),
    d('sweepIntervalMinutes', 'number', 60, { label: 'Sweep every (min)', group: 'Retention', advanced: true, min: 5, integer: true }),
    d('dryRun', 'boolean', false, { label: 'Dry run', group: 'Retention' }),
  ],
  relay: [
    d('enabled', 'boolean', false, { label: 'Relay messages', group: 'Outlets' }),
    d('outlet', 'enum', 'none', { label: 'Outlet', group: 'Outlets', options: ['none', 'slack', 'email'], visibleWhen: { key: 'enabled', equals: true } }),
    d('webhookUrl', 'text', '', { label: 'Webhook', group: 'Outlets', writeOnly: true, visibleWhen: { key: 'enabled', equals: true } }),
  ],
  messaging: [
    d('defaultTtlHours', 'number', 72, { label: 'Message lifetime (h)', group: 'Delivery', min: 1, integer: true }),
    d('osNotifications', 'boolean', true, { label: 'Desktop notifications', group: 'Delivery' }),
    d('quietHours', 'text', '', { label: 'Quiet hours', group: 'Delivery', help: 'For example 22:00-07:00.' }),
  ],
};

export function settingsOf(state, app) {
  const schema = state.settingsSchemas?.[app] ?? SCHEMAS[app] ?? [];
  const stored = state.settings?.[app] ?? {};
  const values = {};
  for (const desc of schema) values[desc.key] = Object.hasOwn(stored, desc.key) ? stored[desc.key] : desc.default;
  return { schema, values, stored };
}

function parseValue(desc, text) {
  const bad = (why) => new CliError(EXIT.FAIL, `${desc.key}: ${why}`);
  switch (desc.type) {
    case 'number': {
      const n = Number(text);
      if (text.trim() === '' || !Number.isFinite(n)) throw bad(`'${text}' is not a number`);
      if (desc.integer && !Number.isInteger(n)) throw bad('must be a whole number');
      if (desc.min !== undefined && n < desc.min) throw bad(`must be ${desc.min} or greater`);
      if (desc.max !== undefined && n > desc.max) throw bad(`must be ${desc.max} or less`);
      return n;
    }
    case 'boolean':
      if (text === 'true') return true;
      if (text === 'false') return false;
      throw bad("must be 'true' or 'false'");
    case 'enum':
      if (!desc.options.includes(text)) throw bad(`must be one of ${desc.options.join(', ')}`);
      return text;
    case 'multi-enum': {
      const items = text.split(',').map((s) => s.trim()).filter(Boolean);
      const wrong = items.find((i) => !desc.options.includes(i));
      if (wrong !== undefined) throw bad(`'${wrong}' is not one of ${desc.options.join(', ')}`);
      return desc.options.filter((o) => items.includes(o)).join(',');
    }
    default:
      return text;
  }
}

// The settings commands of one app, ready to merge into its command table.
export function settingsCommands(app) {
  return {
    'settings describe': {
      run: (ctx) => ({ app, settings: settingsOf(ctx.state, app).schema }),
    },
    'settings get': {
      run: (ctx) => settingsOf(ctx.state, app).values,
    },
    'settings set': {
      // Flags come from the schema, so they are parsed here rather than declared.
      args: [0, Infinity],
      passThrough: true,
      run: (ctx) => {
        const { schema } = settingsOf(ctx.state, app);
        const byFlag = new Map(schema.map((desc) => [desc.flag, desc]));
        const tokens = ctx.args;
        if (tokens.length === 0) throw usageError('nothing to set: give one or more --<setting> <value> pairs');
        const changes = [];
        for (let i = 0; i < tokens.length; i += 2) {
          const desc = byFlag.get(tokens[i]);
          if (!desc) throw usageError(`unknown setting ${tokens[i]}`);
          if (i + 1 >= tokens.length) throw usageError(`${tokens[i]} needs a value`);
          changes.push([desc.key, parseValue(desc, tokens[i + 1])]);
        }
        const skipped = ctx.mutate((s) => {
          s.settings ??= {};
          s.settings[app] ??= {};
          for (const [key, value] of changes) s.settings[app][key] = value;
          return s.settingsRestartSkipped?.[app] ?? null;
        });
        const report = { app, saved: Object.fromEntries(changes) };
        if (skipped) {
          return reply({ report, code: EXIT.NOT_RESTARTED, stderr: ['saved; restarting services', `settings set: ${skipped}`] });
        }
        return reply({ report, lines: [`saved ${changes.length} setting(s) of ${app}`] });
      },
    },
  };
}
