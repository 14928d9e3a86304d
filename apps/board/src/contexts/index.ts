// Contexts: the directory, the header's selection and reads across contexts.
export * from "./types";
export * from "./directory";
export * from "./names";
export * from "./inventory";
export * from "./fan-out";
export * from "./write-target";
export * from "./hooks";
export * from "./projects";
export { ContextDirectoryProvider, emptyContextDirectory, type ContextDirectory, type ContextDirectoryProviderProps } from "./ContextDirectoryProvider";
export { ContextFailureNotes } from "./ContextFailureNotes";
export { ContextFilter } from "./ContextFilter";
export { ContextLabel } from "./ContextLabel";
export { ActiveContextLabel } from "./ActiveContextLabel";
export { WriteTarget } from "./WriteTarget";
