// The designer's side of the sequence program: list per context, source,
// validate, create, edit, clone and delete, with the refusals (exit 68) the
// real program gives for protected sequences and name mismatches.
import { createRequire } from 'node:module';
import { failure, movedOn, notFound } from '../args.js';
import { reply } from '../reply.js';
import { sequenceCommands } from './sequence.js';

// Only the commands that read a definition need the YAML parser, and loading
// it took most of every stand-in program's start.
const require = createRequire(import.meta.url);
let yamlParse = null;
const parse = (text) => (yamlParse ??= require('yaml').parse)(text);

function scopeOrigin(ctx, name) {
  const project = ctx.flags.project;
  if (project === undefined) return { kind: 'global', path: `${ctx.home}/sequence/${name}.yaml` };
  const p = ctx.state.projects.find((x) => x.id === project || x.slug === project);
  if (!p) throw notFound(`project not found: ${project}`);
  return { kind: 'project', projectId: p.id, projectSlug: p.slug, path: `${p.root}/.orlim/sequences/${name}.yaml` };
}

const inScope = (def, origin) =>
  origin.kind === 'project' ? def.origin?.kind === 'project' && def.origin.projectId === origin.projectId : def.origin?.kind === 'global';

function protect(def, verb) {
  if (def.origin?.kind === 'builtin') throw movedOn(`'${def.name}' is a built-in sequence and has no file to ${verb}`);
  if (def.owner === 'system') throw movedOn(`'${def.name}' declares owner: system; refusing to ${verb} it`);
}

// The YAML text as a definition: its steps map becomes the step list with routes.
function parsed(text, file, { needName = true } = {}) {
  let doc;
  try {
    doc = parse(text);
  } catch (e) {
    throw failure(`${file}: ${String(e.message).split('\n')[0]}`);
  }
  if (!doc || typeof doc !== 'object' || Array.isArray(doc)) throw failure(`${file}: a definition is a mapping`);
  if (needName && (typeof doc.name !== 'string' || doc.name.trim() === '')) throw failure(`${file}: a definition needs a name`);
  return doc;
}

function definitionOf(name, doc, text, origin, previous = {}) {
  const steps = doc.steps && typeof doc.steps === 'object' && !Array.isArray(doc.steps)
    ? Object.entries(doc.steps).map(([name, s]) => ({
      name,
      kind: s?.kind ?? 'worker',
      description: typeof s?.description === 'string' ? s.description : null,
      routes: Object.entries(s?.on ?? {}).map(([label, to]) => ({ label, to: to ?? null })),
    }))
    : Array.isArray(doc.steps) ? doc.steps : previous.steps ?? [];
  return {
    ...previous,
    name,
    version: Number.isInteger(doc.version) ? doc.version : (previous.version ?? 1),
    entry: typeof doc.entry === 'string' ? doc.entry : (previous.entry ?? ''),
    parallelism: previous.parallelism ?? 'serial',
    description: typeof doc.description === 'string' ? doc.description : null,
    ...(doc.owner === 'system' ? { owner: 'system' } : {}),
    steps,
    origin,
    source: text,
  };
}

function namedInput(ctx, verb) {
  const name = ctx.args[0];
  const text = ctx.readInput(ctx.flags.file);
  const doc = parsed(text, ctx.flags.file, { needName: false });
  if (doc.name !== undefined && doc.name !== name) throw movedOn(`the source's name: line says '${doc.name}', not '${name}'`);
  return { name, text, doc, origin: scopeOrigin(ctx, name), verb };
}

// Project sequences of the named context only; global and built-in ones everywhere.
function visibleIn(ctx, def) {
  if (!ctx.explicitContext || def.origin?.kind !== 'project') return true;
  const p = ctx.state.projects.find((x) => x.id === def.origin.projectId);
  return !p?.contextId || p.contextId === ctx.explicitContext;
}

export const sequenceDesignCommands = {
  list: {
    ...sequenceCommands.list,
    run: (ctx) => {
      const answer = sequenceCommands.list.run(ctx);
      answer.report = answer.report.filter((def) => visibleIn(ctx, def));
      return answer;
    },
  },
  validate: {
    args: [1, 1],
    flags: { '--base-dir': 'string' },
    run: (ctx) => {
      parsed(ctx.readInput(ctx.args[0]), ctx.args[0]);
      return { valid: true };
    },
  },
  create: {
    args: [1, 1],
    flags: { '--project': 'string', '--file': 'string' },
    run: (ctx) => {
      const { name, text, doc, origin } = namedInput(ctx, 'create');
      return ctx.mutate((s) => {
        if (s.sequences.definitions.some((x) => x.name === name && inScope(x, origin))) throw movedOn(`sequence ${name} already exists`);
        const shadows = s.sequences.definitions.some((x) => x.name === name && x.origin?.kind === 'builtin');
        s.sequences.definitions.push(definitionOf(name, doc, text, origin));
        return reply({ report: { created: name, path: origin.path }, stderr: shadows ? [`note: ${name} shadows the built-in of that name`] : [] });
      });
    },
  },
  edit: {
    args: [1, 1],
    flags: { '--project': 'string', '--file': 'string' },
    run: (ctx) => {
      const { name, text, doc, origin } = namedInput(ctx, 'edit');
      return ctx.mutate((s) => {
        const i = s.sequences.definitions.findIndex((x) => x.name === name && inScope(x, origin));
        if (i < 0) throw notFound(`sequence not found: ${name}`);
        const previous = s.sequences.definitions[i];
        protect(previous, 'edit');
        const next = definitionOf(name, doc, text, previous.origin, previous);
        next.version = Math.max(next.version, (previous.version ?? 0) + 1);
        s.sequences.definitions[i] = next;
        return { edited: name, version: next.version };
      });
    },
  },
  source: {
    args: [1, 1],
    flags: { '--project': 'string' },
    run: (ctx) => {
      const name = ctx.args[0];
      const origin = scopeOrigin(ctx, name);
      const def = ctx.state.sequences.definitions.find((x) => x.name === name && (inScope(x, origin) || x.origin?.kind === 'builtin'));
      if (!def) throw notFound(`sequence not found: ${name}`);
      if (def.origin?.kind === 'builtin') throw movedOn(`'${def.name}' is a built-in sequence and has no source`);
      return reply({ text: def.source ?? `name: ${def.name}\nversion: ${def.version}\nentry: ${def.entry}\n` });
    },
  },
  delete: {
    args: [1, 1],
    flags: { '--project': 'string' },
    run: (ctx) => {
      const name = ctx.args[0];
      const origin = scopeOrigin(ctx, name);
      return ctx.mutate((s) => {
        const i = s.sequences.definitions.findIndex((x) => x.name === name && (inScope(x, origin) || x.origin?.kind === 'builtin'));
        if (i < 0) throw notFound(`sequence not found: ${name}`);
        protect(s.sequences.definitions[i], 'delete');
        s.sequences.definitions.splice(i, 1);
        return { deleted: name };
      });
    },
  },
  clone: {
    args: [2, 2],
    flags: { '--project': 'string', '--description': 'string' },
    run: (ctx) => {
      const [name, newName] = ctx.args;
      const description = ctx.flags.description;
      if (description === undefined) throw failure('clone needs --description');
      const origin = scopeOrigin(ctx, name);
      const target = scopeOrigin(ctx, newName);
      return ctx.mutate((s) => {
        const def = s.sequences.definitions.find((x) => x.name === name && (inScope(x, origin) || x.origin?.kind === 'builtin'));
        if (!def) throw notFound(`sequence not found: ${name}`);
        if (def.origin?.kind === 'builtin') throw movedOn(`'${name}' is a built-in sequence with no YAML to copy`);
        if (s.sequences.definitions.some((x) => x.name === newName && inScope(x, target))) throw movedOn(`sequence ${newName} already exists`);
        const source = (def.source ?? `name: ${name}\n`)
          .replace(/^name:.*$/m, `name: ${newName}`)
          .replace(/^description:.*$/m, `description: ${JSON.stringify(description)}`);
        const copy = { ...structuredClone(def), name: newName, description, origin: target, source, version: 1 };
        s.sequences.definitions.push(copy);
        return { cloned: name, to: newName, path: target.path };
      });
    },
  },
};
