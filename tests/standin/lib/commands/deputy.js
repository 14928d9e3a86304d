// The deputy: one instance at a time, its charter, ledger and decisions, and
// the credentials of the operator's chats with it.
import fs from 'node:fs';
import path from 'node:path';
import { randomBytes } from 'node:crypto';
import { failure, movedOn, notFound, usageError } from '../args.js';
import { mustFind, newId } from './util.js';

const POLICIES = {
  plans: ['ask', 'approve-within-policy', 'approve'],
  merges: ['ask', 'merge'],
  sendBacks: ['ask', 'auto'],
  retries: ['ask', 'auto'],
  newRuns: ['none', 'toward-goal'],
  deploy: ['none', 'local', 'local+prod'],
  notify: ['escalations', 'digest', 'every-decision'],
};
const POLICY_FLAGS = { plans: 'plans', merges: 'merges', sendBacks: 'send-backs', retries: 'retries', newRuns: 'new-runs', deploy: 'deploy', notify: 'notify' };

const budget = { spendCeilingUsd: null, maxOpenRuns: 3, deadline: null };
const llm = { provider: 'claude', model: 'default' };
export const PRESETS = {
  'check-with-me': { plans: 'ask', merges: 'ask', sendBacks: 'ask', sendBackLimit: 3, retries: 'ask', newRuns: 'none', deploy: 'none', budget, notify: 'escalations', decisionLlm: llm },
  'fully-autonomous': { plans: 'approve', merges: 'merge', sendBacks: 'auto', sendBackLimit: 3, retries: 'auto', newRuns: 'toward-goal', deploy: 'local', budget, notify: 'digest', decisionLlm: llm },
};

const CHARTER_FLAGS = {
  '--preset': 'string',
  ...Object.fromEntries(Object.values(POLICY_FLAGS).map((f) => [`--${f}`, 'string'])),
  '--send-back-limit': 'int',
  '--spend-ceiling-usd': 'string',
  '--max-open-runs': 'string',
  '--deadline': 'string',
  '--decision-llm': 'string',
};

const LIVE = new Set(['active', 'paused', 'idle']);

const numberOrNone = (flag, text) => {
  if (text === 'none') return null;
  const n = Number(text);
  if (text.trim() === '' || !Number.isFinite(n)) throw usageError(`--${flag} must be a number or none`);
  return n;
};

// The charter the flags describe, on top of a preset or of the current charter.
function charterFrom(flags, base) {
  let charter = structuredClone(base);
  if (flags.preset !== undefined) {
    if (!Object.hasOwn(PRESETS, flags.preset)) throw usageError(`unknown preset ${flags.preset}`);
    charter = structuredClone(PRESETS[flags.preset]);
  }
  for (const [member, flag] of Object.entries(POLICY_FLAGS)) {
    const value = flags[flag];
    if (value === undefined) continue;
    if (!POLICIES[member].includes(value)) throw usageError(`--${flag} must be one of ${POLICIES[member].join(', ')}`);
    charter[member] = value;
  }
  if (flags['send-back-limit'] !== undefined) {
    if (flags['send-back-limit'] < 1) throw usageError('--send-back-limit must be 1 or more');
    charter.sendBackLimit = flags['send-back-limit'];
  }
  if (flags['spend-ceiling-usd'] !== undefined) charter.budget.spendCeilingUsd = numberOrNone('spend-ceiling-usd', flags['spend-ceiling-usd']);
  if (flags['max-open-runs'] !== undefined) charter.budget.maxOpenRuns = numberOrNone('max-open-runs', flags['max-open-runs']);
  if (flags.deadline !== undefined) charter.budget.deadline = flags.deadline === 'none' ? null : flags.deadline;
  if (flags['decision-llm'] !== undefined) {
    const [provider, model] = flags['decision-llm'].split(':');
    if (!provider || !model) throw usageError('--decision-llm takes <provider>:<model>');
    charter.decisionLlm = { provider, model };
  }
  return charter;
}

function deputyOf(s) {
  s.deputy ??= { instance: null };
  s.deputy.ledger ??= [];
  s.deputy.decisions ??= [];
  s.deputy.chats ??= [];
  return s.deputy;
}

function mustBeInstance(d, id) {
  if (!d.instance || d.instance.id !== id) throw notFound(`deputy instance not found: ${id}`);
  return d.instance;
}

function control(d, instance, controlKind, reason, now) {
  d.ledger.push({ kind: 'control', instruction: null, id: newId(), instanceId: instance.id, controlKind, actor: 'operator', createdAt: now, reason: reason ?? null });
}

const transitions = { pause: { from: ['active', 'idle'], to: 'paused' }, resume: { from: ['paused'], to: 'active' }, end: { from: ['active', 'idle', 'paused'], to: 'ended' } };

function controlCommand(kind) {
  return {
    args: [1, 1],
    flags: kind === 'resume' ? {} : { '--reason': 'string' },
    run: (ctx) => ctx.mutate((s) => {
      const d = deputyOf(s);
      const instance = mustBeInstance(d, ctx.args[0]);
      const { from, to } = transitions[kind];
      if (!from.includes(instance.state)) throw movedOn(`deputy ${instance.id} is ${instance.state}`);
      const now = ctx.now();
      Object.assign(instance, { state: to, updatedAt: now }, to === 'ended' ? { endedAt: now } : {});
      control(d, instance, kind, ctx.flags.reason, now);
      return instance;
    }),
  };
}

function liveChat(d, id) {
  const chat = d.chats.find((c) => c.chatSessionId === id);
  if (!chat || chat.revoked) throw notFound(`chat not found: ${id}`);
  return chat;
}

export const deputyCommands = {
  status: {
    run: (ctx) => {
      const d = ctx.state.deputy ?? {};
      if (d.status) return d.status;
      const instance = d.instance;
      if (!instance || !LIVE.has(instance.state)) throw notFound('no deputy is running');
      return { liveGates: d.liveGates ?? [], turnSpendUsd: d.turnSpendUsd ?? 0, activity: d.activity ?? null, instance, rails: d.rails ?? [] };
    },
  },
  start: {
    flags: { '--project': 'string', '--goal': 'string', '--instructions': 'string', ...CHARTER_FLAGS },
    run: (ctx) => {
      const { project: wanted, goal } = ctx.flags;
      if (!wanted || !goal) throw usageError('start needs --project <slug> and --goal <goal>');
      return ctx.mutate((s) => {
        const d = deputyOf(s);
        if (d.instance && LIVE.has(d.instance.state)) throw failure(`a deputy is already running: ${d.instance.id}`);
        const project = s.projects.find((p) => p.slug === wanted || p.id === wanted);
        if (!project) throw notFound(`project not found: ${wanted}`);
        const preset = ctx.flags.preset ?? 'check-with-me';
        const now = ctx.now();
        const instance = {
          id: newId(), projectId: project.id, projectName: project.name, goal, instructions: ctx.flags.instructions ?? '',
          createdAt: now, updatedAt: now, contextId: ctx.explicitContext, preset, endedAt: null,
          charter: charterFrom({ ...ctx.flags, preset }, PRESETS[preset] ?? PRESETS['check-with-me']), state: 'active',
        };
        d.instance = instance;
        control(d, instance, 'start', null, now);
        return instance;
      });
    },
  },
  edit: {
    args: [1, 1],
    flags: { '--goal': 'string', '--instructions': 'string', '--reason': 'string', ...CHARTER_FLAGS },
    run: (ctx) => ctx.mutate((s) => {
      const d = deputyOf(s);
      const instance = mustBeInstance(d, ctx.args[0]);
      if (instance.state === 'ended') throw movedOn(`deputy ${instance.id} has ended`);
      if (ctx.flags.goal !== undefined) instance.goal = ctx.flags.goal;
      if (ctx.flags.instructions !== undefined) instance.instructions = ctx.flags.instructions;
      instance.charter = charterFrom(ctx.flags, instance.charter);
      if (ctx.flags.preset !== undefined) instance.preset = ctx.flags.preset;
      instance.updatedAt = ctx.now();
      control(d, instance, 'edit', ctx.flags.reason, instance.updatedAt);
      return instance;
    }),
  },
  pause: controlCommand('pause'),
  resume: controlCommand('resume'),
  end: controlCommand('end'),
  ledger: {
    args: [1, 1],
    flags: { '--limit': 'int' },
    run: (ctx) => {
      const d = ctx.state.deputy ?? {};
      const id = ctx.args[0];
      const entries = (d.ledger ?? []).filter((e) => e.instanceId === id);
      if (d.instance?.id !== id && entries.length === 0) throw notFound(`deputy instance not found: ${id}`);
      const newest = [...entries].sort((a, b) => String(b.createdAt).localeCompare(String(a.createdAt)));
      return { instanceId: id, entries: newest.slice(0, ctx.flags.limit ?? 200) };
    },
  },
  decision: {
    args: [1, 1],
    run: (ctx) => mustFind(ctx.state.deputy?.decisions ?? [], ctx.args[0], 'decision'),
  },
  'chat-context': {
    run: (ctx) => ctx.mutate((s) => {
      const d = deputyOf(s);
      if (!d.instance || !LIVE.has(d.instance.state)) throw notFound('no deputy is running');
      const chatSessionId = newId();
      // The chat's credential lives in a file only the operator can read.
      const tokenFile = path.join(ctx.home, 'tmp', `deputy-chat-${chatSessionId}.token`);
      fs.mkdirSync(path.dirname(tokenFile), { recursive: true });
      fs.writeFileSync(tokenFile, randomBytes(32).toString('base64url'), { mode: 0o600 });
      d.chats.push({ chatSessionId, instanceId: d.instance.id, tokenFile, revoked: false, messages: [], createdAt: ctx.now() });
      return {
        instanceId: d.instance.id,
        chatSessionId,
        caller: 'deputy-chat',
        tokenFile,
        payload: { kind: 'deputy-chat', instanceId: d.instance.id, chatSessionId, tokenFile },
      };
    }),
  },
  'chat-say': {
    args: [1, 1],
    flags: { '--text': 'string' },
    run: (ctx) => {
      if (ctx.flags.text === undefined) throw usageError('chat-say needs --text <text>');
      return ctx.mutate((s) => {
        const chat = liveChat(deputyOf(s), ctx.args[0]);
        const message = { messageId: newId(), createdAt: ctx.now() };
        chat.messages.push({ ...message, text: ctx.flags.text });
        return message;
      });
    },
  },
  'chat-close': {
    args: [1, 1],
    run: (ctx) => ctx.mutate((s) => {
      const chat = liveChat(deputyOf(s), ctx.args[0]);
      chat.revoked = true;
      fs.rmSync(chat.tokenFile, { force: true });
      return { chatSessionId: chat.chatSessionId, revoked: true };
    }),
  },
};
