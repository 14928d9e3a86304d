// The command table of every program: app -> "sub command" -> { flags, args, run }.
// A later command is one more entry here.
import { SETTINGS_APPS, settingsCommands } from '../settings.js';
import { dispatchCommands } from './dispatch.js';
import { directivesCommands } from './directives.js';
import { schedulerCommands } from './scheduler.js';
import { deputyCommands } from './deputy.js';
import { foremanCommands } from './foreman.js';
import { ideasCommands } from './ideas.js';
import { memoryCommands } from './memory.js';
import { libraryCommands } from './library.js';
import { messagingCommands } from './messaging.js';
import { relayCommands } from './relay.js';
import { orlimCommands } from './orlim.js';
import { projectCommands } from './project.js';
import { sequenceCommands } from './sequence.js';
import { sequenceDesignCommands } from './sequence-design.js';
import { usageCommands } from './usage.js';
import { codeIndexCommands } from './code-index.js';
import { brainCommands } from './brain.js';

const tables = {
  orlim: orlimCommands,
  project: projectCommands,
  memory: memoryCommands,
  library: libraryCommands,
  directives: directivesCommands,
  messaging: messagingCommands,
  ideas: ideasCommands,
  foreman: foremanCommands,
  scheduler: schedulerCommands,
  dispatch: dispatchCommands,
  'code-index': codeIndexCommands,
  brain: brainCommands,
  sequence: { ...sequenceCommands, ...sequenceDesignCommands },
  janitor: {},
  usage: usageCommands,
  relay: relayCommands,
  deputy: deputyCommands,
  worker: {},
};

for (const app of SETTINGS_APPS) tables[app] = { ...tables[app], ...settingsCommands(app) };

export const COMMANDS = tables;
