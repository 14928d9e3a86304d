export * from "./home";
export * from "./wsl-paths";
export * from "./open-path";
