export * from "./host";
export * from "./plan";
export * from "./report";
export * from "./run";
export * from "./spawn";
export * from "./terminal";
