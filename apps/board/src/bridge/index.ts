// The lowest layer of the interface: the shell bridge, results, guards and report decoding.
export * from "./native";
export * from "./result";
export * from "./cli-result";
export * from "./guards";
export * from "./report";
export * from "./timing";
export * from "./versions";
export * from "./memo";
