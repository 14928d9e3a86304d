// Every view's reads against the one rule: a failed background refresh keeps
// what is shown and says so, typed text survives it, a refresh asked during a
// load runs after it, one malformed entry is left out and counted. Each block
// of rows belongs to the views moved together; add a block, keep the others.
import { viewReadsTable } from "./testing/view-reads";
import { deputy, dispatch, foreman, headerLine, headerUsage, ideas, library, memory, messaging, projects, schedulerHistory, schedulerList, sequence, sequenceDesign, usage } from "./testing/view-worlds";

viewReadsTable([deputy, messaging, foreman, schedulerList, schedulerHistory, headerLine, headerUsage]);
viewReadsTable([dispatch, sequence, sequenceDesign, usage]);
viewReadsTable([memory, ideas, library, projects]);
