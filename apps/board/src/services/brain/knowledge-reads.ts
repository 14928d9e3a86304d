// Reads of one memory and one library document for the brain's detail pane.
// The memory and library clients own these programs; once they are in the
// tree, the brain view takes `memoryGet` and the document panel from them
// and this module goes.
import { hasStrings, type Guard } from "../../bridge/guards";
import type { Result } from "../../bridge/result";
import type { CliRunOptions } from "../../cli/plan";
import { cliRunner } from "../runner";

export interface MemoryRecord {
  id: string;
  content: string;
  scope?: string;
  status?: string;
  tags?: unknown;
  [member: string]: unknown;
}

export interface LibraryDocument {
  id: string;
  title?: string | null;
  category?: string;
  format?: string;
  body?: string;
  [member: string]: unknown;
}

const isMemory: Guard<MemoryRecord> = (v): v is MemoryRecord => hasStrings(v, "id", "content");
const isDocument: Guard<LibraryDocument> = (v): v is LibraryDocument => hasStrings(v, "id");

export const memoryGet = (id: string, options?: CliRunOptions): Promise<Result<MemoryRecord>> =>
  cliRunner().runCliChecked("memory", ["get", id], isMemory, "memory get", options);

export const libraryGet = (id: string, options?: CliRunOptions): Promise<Result<LibraryDocument>> =>
  cliRunner().runCliChecked("library", ["get", id], isDocument, "library get", options);
