// Argument parsing for the stand-in programs. Each command declares its flags;
// anything undeclared is a usage error, as with the real programs.

export class CliError extends Error {
  constructor(code, message, extra = {}) {
    super(message);
    this.code = code;
    Object.assign(this, extra);
  }
}

export const EXIT = Object.freeze({ OK: 0, FAIL: 2, USAGE: 64, NOT_FOUND: 67, MOVED_ON: 68, NOT_RESTARTED: 69 });

export const usageError = (message) => new CliError(EXIT.USAGE, message);
export const notFound = (message) => new CliError(EXIT.NOT_FOUND, message);
export const movedOn = (message) => new CliError(EXIT.MOVED_ON, message);
export const failure = (message) => new CliError(EXIT.FAIL, message);

// Flags every program understands, whatever the command.
const GLOBAL_FLAGS = { '--out': 'string', '--context': 'string' };

// decl.flags: { '--name': 'string' | 'int' | 'number' | 'bool' | 'json' | 'list' }
// decl.args: [min, max] positional arguments (max Infinity for "any number").
// decl.passThrough: undeclared options are kept, in order, among the arguments.
export function parseArgs(tokens, decl = {}) {
  const declared = { ...GLOBAL_FLAGS, ...(decl.flags ?? {}) };
  const flags = {};
  const args = [];
  let rest = false;
  for (let i = 0; i < tokens.length; i += 1) {
    const tok = tokens[i];
    if (rest || !tok.startsWith('--') || tok === '-') {
      args.push(tok);
      continue;
    }
    if (tok === '--') {
      rest = true;
      continue;
    }
    let name = tok;
    let inline;
    const eq = tok.indexOf('=');
    if (eq > 0) {
      name = tok.slice(0, eq);
      inline = tok.slice(eq + 1);
    }
    const kind = declared[name];
    if (!kind && decl.passThrough) {
      args.push(tok);
      continue;
    }
    if (!kind) throw usageError(`unknown option ${name}`);
    const key = name.slice(2);
    if (kind === 'bool') {
      if (inline !== undefined) throw usageError(`${name} takes no value`);
      flags[key] = true;
      continue;
    }
    let value = inline;
    if (value === undefined) {
      if (i + 1 >= tokens.length) throw usageError(`${name} needs a value`);
      i += 1;
      value = tokens[i];
    }
    flags[key] = convert(name, kind, value);
  }
  const [min, max] = decl.args ?? [0, 0];
  if (args.length < min) throw usageError(`expected ${decl.argNames ?? `${min} argument(s)`}`);
  if (args.length > max) throw usageError(`unexpected argument ${JSON.stringify(args[max])}`);
  return { flags, args };
}

function convert(name, kind, value) {
  switch (kind) {
    case 'string':
      return value;
    case 'int': {
      if (!/^-?\d+$/.test(value.trim())) throw usageError(`${name} must be a whole number, got ${JSON.stringify(value)}`);
      return Number.parseInt(value, 10);
    }
    case 'number': {
      const n = Number(value);
      if (value.trim() === '' || !Number.isFinite(n)) throw usageError(`${name} must be a number, got ${JSON.stringify(value)}`);
      return n;
    }
    case 'json':
      try {
        return JSON.parse(value);
      } catch (e) {
        throw usageError(`${name} must be JSON: ${e.message}`);
      }
    case 'list':
      return value.split(',').map((s) => s.trim()).filter(Boolean);
    default:
      throw new Error(`flag kind ${kind} of ${name}`);
  }
}
