import type { HomeProblem } from "../backend/home";
import { chooseGate, type GateInput } from "./gate";
import type { CliInstallState } from "./install-state";

const v = (product: string) => ({ product, contract: "1" });
const stale: CliInstallState = { state: "stale", installed: v("1.0"), bundled: v("2.0") };
const current: CliInstallState = { state: "current", installed: v("2.0"), bundled: v("2.0") };
const problem: HomeProblem = { kind: "unavailable", reason: "no distro" };

const ready: GateInput = {
  homeChecked: true,
  tokenRead: true,
  problem: null,
  mode: "native",
  provisioned: true,
  bundled: false,
  install: current,
  upgradeDismissed: false,
};

test.each<[string, Partial<GateInput>, ReturnType<typeof chooseGate>]>([
  ["home being resolved", { homeChecked: false, problem, provisioned: null }, { screen: "stage", stage: "backend" }],
  ["token being read", { tokenRead: false }, { screen: "stage", stage: "backend" }],
  ["a home problem while the install is still checked", { problem, provisioned: null }, { screen: "bootstrap", problem }],
  ["a home problem over an installed tool", { problem, mode: null }, { screen: "bootstrap", problem }],
  ["install being checked", { provisioned: null }, { screen: "stage", stage: "install" }],
  ["WSL, not provisioned, a tool carried", { mode: "wsl", provisioned: false, bundled: true }, { screen: "bootstrap", problem: null, installed: false }],
  ["stale install", { install: stale }, { screen: "upgrade", installed: v("1.0"), bundled: v("2.0") }],
  ["stale install, offer dismissed", { install: stale, upgradeDismissed: true }, { screen: "shell" }],
  ["WSL and provisioned", { mode: "wsl" }, { screen: "shell" }],
  ["check fell back to the marker", { install: null }, { screen: "shell" }],
  ["native, not provisioned, a tool carried", { provisioned: false, bundled: true }, { screen: "provision" }],
  ["native, not provisioned, none carried", { provisioned: false }, { screen: "not-installed" }],
  ["home resolution rejected, not provisioned", { mode: null, provisioned: false }, { screen: "not-installed" }],
])("%s", (_, change, expected) => {
  expect(chooseGate({ ...ready, ...change })).toEqual(expected);
});
