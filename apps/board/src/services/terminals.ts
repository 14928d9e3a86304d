// Terminals the views open: a job's worker session, a set-up step's command.
export { openJobTerminal, openSetupTerminal } from "../cli/terminal";
