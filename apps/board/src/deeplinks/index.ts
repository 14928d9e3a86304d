export * from "./parse";
export * from "./routing";
