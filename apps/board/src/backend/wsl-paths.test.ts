import { hostToLinuxPath, isDistroName, linuxToUncPath, uncRootOf, wrapForWsl, type WslBridge } from "./wsl-paths";

const ubuntu: WslBridge = {
  distro: "Ubuntu",
  linuxHome: "/home/op/.orlim",
  windowsHome: "\\\\wsl.localhost\\Ubuntu\\home\\op\\.orlim",
};
// Its Windows view does not end with the Linux home: no UNC root.
const skewed: WslBridge = { ...ubuntu, windowsHome: "\\\\wsl.localhost\\Ubuntu\\elsewhere" };

describe("path mapping", () => {
  it("finds the UNC root of the distribution", () => {
    expect(uncRootOf(ubuntu)).toBe("\\\\wsl.localhost\\Ubuntu");
    expect(uncRootOf(skewed)).toBeNull();
    expect(uncRootOf({ ...ubuntu, linuxHome: "" })).toBeNull();
  });

  it.each([
    ["/home/op/notes/a.md", ubuntu, "\\\\wsl.localhost\\Ubuntu\\home\\op\\notes\\a.md"],
    ["notes/a.md", ubuntu, null],
    ["/home/op/notes/a.md", skewed, null],
  ])("linuxToUncPath(%s)", (path, bridge, expected) => {
    expect(linuxToUncPath(path, bridge)).toBe(expected);
  });

  it.each([
    ["\\\\WSL$\\ubuntu\\srv\\x", ubuntu, "/srv/x"],
    ["\\\\wsl.localhost\\Ubuntu\\home\\op\\.orlim\\bin", ubuntu, "/home/op/.orlim/bin"],
    ["\\\\wsl.localhost\\Ubuntu", ubuntu, null],
    ["C:\\src", ubuntu, null],
    ["\\\\wsl.localhost\\UbuntuX\\srv", ubuntu, null],
    ["\\\\wsl$\\Ubuntu\\srv", skewed, "/srv"],
    ["\\\\wsl.localhost\\Bad Name\\srv", { ...ubuntu, distro: "Bad Name" }, null],
  ])("hostToLinuxPath(%s)", (path, bridge, expected) => {
    expect(hostToLinuxPath(path, bridge)).toBe(expected);
  });

  it.each([
    ["Ubuntu", true],
    ["Ubuntu-24.04", true],
    ["my_distro.1", true],
    ["-Ubuntu", false],
    ["Ubuntu 24", false],
    [".hidden", false],
    ["", false],
    ["a;b", false],
  ])("isDistroName(%j) is %s", (name, expected) => {
    expect(isDistroName(name)).toBe(expected);
  });
});

describe("wrapForWsl", () => {
  it("wraps an installed program with its arguments kept apart", () => {
    expect(wrapForWsl("/home/op/.orlim/bin/dispatch", ["list", "a b;c"], ubuntu)).toEqual({
      program: "wsl.exe",
      args: ["-d", "Ubuntu", "-e", "/home/op/.orlim/bin/dispatch", "list", "a b;c"],
    });
  });

  it.each(["bun", "git", "gh"])("wraps the distribution's own %s", (program) => {
    expect(wrapForWsl(program, [], ubuntu)?.args).toEqual(["-d", "Ubuntu", "-e", program]);
  });

  it.each([
    ["/home/op/.orlim/bin/../x", ubuntu],
    ["/home/op/.orlim/bin/a/b", ubuntu],
    ["/home/op/.orlim/bin/a..b", ubuntu],
    ["/usr/bin/git", ubuntu],
    ["node", ubuntu],
    ["bun", { ...ubuntu, distro: "-Ubuntu" }],
    ["bun", { ...ubuntu, distro: "My Ubuntu" }],
  ])("refuses %s", (program, bridge) => {
    expect(wrapForWsl(program, [], bridge)).toBeNull();
  });
});
