// @vitest-environment jsdom
import { refreshBackendHome } from "../backend/home";
import { installFakeShell, type FakeShell } from "../bridge/testing/fake-shell";
import { cliInstallState, parseVersionInfo } from "./install-state";

const marker = "/home/op/.orlim/setup-complete";
const version = (product: string) => JSON.stringify({ product, contract: "3" });

let shell: FakeShell;
beforeEach(async () => {
  shell = installFakeShell().refuse("orlim_wsl_bridge", "not on Windows");
  await refreshBackendHome();
});
afterEach(() => shell.uninstall());

test("without the setup marker the state is missing and no version is read", async () => {
  const readInstalled = vi.fn(async () => version("1.0.0"));
  shell.reply("orlim_bundled_cli_version", version("1.0.0"));
  expect(await cliInstallState(readInstalled)).toEqual({ state: "missing", installed: null, bundled: null });
  expect(readInstalled).not.toHaveBeenCalled();
  expect(shell.callsOf("orlim_bundled_cli_version")).toEqual([]);
});

test.each([
  ["1.9.9", "1.10.0", "stale"],
  ["v1.2.3", "1.2.3", "current"],
  ["1.2", "1.2.0-rc.1", "current"],
  ["2.0.0", "1.9.0", "ahead"],
  [null, "1.0.0", "unknown"],
  ["1.0.0", null, "unknown"],
])("installed %s and carried %s: %s", async (installed, carried, state) => {
  shell.file(marker, "");
  if (carried === null) shell.refuse("orlim_bundled_cli_version", "no payload");
  else shell.reply("orlim_bundled_cli_version", version(carried));
  const result = await cliInstallState(async () => (installed === null ? null : `upgrading…\n${version(installed)}\n`));
  expect(result.state).toBe(state);
  expect(result.installed?.product ?? null).toBe(installed);
});

test("the installed version comes from `orlim version --json`, read only on exit code 0", async () => {
  shell
    .file(marker, "")
    .file("/home/op/.orlim/bin/orlim", "")
    .reply("orlim_root", "/src")
    .reply("orlim_use_binaries", true)
    .reply("orlim_bundled_cli_version", version("1.0.0"));
  let code = 0;
  shell.program("orlim", (run) => ({ code, stdout: run.args.join(" ") === "version --json" ? version("0.9.0") : "" }));
  expect((await cliInstallState()).state).toBe("stale");
  code = 2;
  expect((await cliInstallState()).state).toBe("unknown");
});

test.each([
  [null, null],
  ["  \n", null],
  ['{"product":"1.0","contract":"2"}\nnot json', null],
  ['{"product":1,"contract":"2"}', null],
  ['log line\n{"product":"1.0","contract":"2","extra":true}', { product: "1.0", contract: "2", extra: true }],
])("parses %j", (text, expected) => {
  expect(parseVersionInfo(text)).toEqual(expected);
});
