/*
 * Pins down three allow-lists: which command keys a window's content may call, which paths each
 * file command may touch, and which program names may be started. The grant checks read one shared
 * standard table and take an empty result as a refusal. The path checks build a fresh scope over a
 * temporary home for each test, so run-time additions in one cannot leak into another. The program
 * checks pass a list of sets with each request, and the same name can be accepted under one list
 * and refused under another.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/fs_scope.hpp"
#include "shell/grants.hpp"
#include "shell/program_scope.hpp"
#include "support/fake_app.hpp"

using namespace board::core;
using namespace board::shell;
namespace fs = std::filesystem;

TEST(Grants, TableShape) {
  const auto& t = GrantTable::standard();
  // An exact count, so a key added to or dropped from the table fails here until this number is
  // changed with it.
  EXPECT_EQ(t.allowed.size(), 123u);
  for (const auto& [key, grants] : t.allowed) {
    EXPECT_TRUE(key.starts_with("plugin:")) << key;
    EXPECT_EQ(grants.size(), key == "plugin:shell|execute" ? 2u : 1u) << key;
  }
}

TEST(Grants, CheckedByKeyWindowAndOrigin) {
  const auto& t = GrantTable::standard();
  struct Case {
    const char* key;
    const char* window;
    bool local;
    std::size_t grants;
  };
  // The third and fourth rows each change one input of the first row, so their zero can only come
  // from the window or from the origin. The later rows keep window and origin good and vary the
  // key alone.
  const Case cases[] = {
      {"plugin:fs|read_text_file", "main", true, 1},
      {"plugin:shell|execute", "main", true, 2},
      {"plugin:fs|read_text_file", "other", true, 0},   // wrong window
      {"plugin:fs|read_text_file", "main", false, 0},   // remote content
      {"plugin:shell|open", "main", true, 0},           // not granted
      {"plugin:shell|kill", "main", true, 0},
      {"plugin:opener|open_url", "main", true, 0},
      {"plugin:process|exit", "main", true, 0},
      {"plugin:fs|copy_file", "main", true, 0},
      {"plugin:window|close", "main", true, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(t.applicable(c.key, c.window, c.local).size(), c.grants) << c.key;
}

TEST(Grants, LocalOrigin) {
  // The host must match as a whole: "localhost.evil" starts with "localhost", so a bare prefix
  // test would let it in. A URL that ends right after the host still counts as local.
  const std::pair<const char*, bool> cases[] = {
      {"orlim-board://localhost/index.html", true}, {"orlim-board://localhost", true},
      {"orlim-board://localhost.evil/x", false},    {"orlim-board://other/index.html", false},
      {"https://localhost/index.html", false},      {"http://localhost:1430/", false},
      {"", false},
  };
  for (auto [url, local] : cases) EXPECT_EQ(is_local_app_url(url), local) << url;
}

// Gives each test its own home tree on disk, with a link in it that leads out of that home.
class Scopes : public ::testing::Test {
 protected:
  void SetUp() override {
    home = tmp.path() / "home";
    for (auto d : {".orlim/tmp", ".orlim/crash", ".orlim/sequence-drafts", ".orlim/sequence", ".orlim/bin"})
      fs::create_directories(home / d);
    std::ofstream(home / ".orlim/daemon-token") << "t";
    std::ofstream(home / ".orlim/config.json") << "{}";
    // A sibling of home, so it lies inside the temporary folder but outside what the scope is
    // built on.
    fs::create_directories(tmp.path() / "outside");
    // The link sits in tmp, where reads are allowed. By its text, tmp/escape/secret looks
    // permitted, and only following the link shows that it ends outside.
    fs::create_symlink(tmp.path() / "outside", home / ".orlim/tmp/escape");
  }
  board::test::TempDir tmp;
  fs::path home;
};

TEST_F(Scopes, EachCommandWithinItsSets) {
  FsScope scope = FsScope::standard(home);
  using enum FsCommand;
  const std::string h = home.string();
  struct Case {
    FsCommand command;
    std::string path;
    bool allowed;
  };
  // Several allowed paths, such as tmp/x.json and setup-complete, are not created by SetUp, so a
  // decision must not depend on the target existing. The row with ".." begins with the allowed tmp
  // folder but names config.json, and must be judged by where it ends up.
  const Case cases[] = {
      {read_text_file, h + "/.orlim/daemon-token", true},
      {read_text_file, h + "/.orlim/tmp/x.json", true},
      {read_text_file, h + "/.orlim/config.json", false},
      {read_text_file, h + "/.orlim/tmp/../config.json", false},
      {read_text_file, h + "/.orlim/tmp/escape/secret", false},  // a link out of the home
      {read_text_file, "/etc/passwd", false},
      {read_text_file, h + "/.orlim/bin/orlim", true},           // global scope serves reads
      {read_dir, h + "/.orlim/crash", true},
      {read_dir, h + "/.orlim/tmp", true},
      {read_dir, h + "/.orlim/bin", false},
      {remove, h + "/.orlim/crash", false},                      // "crash/**" is not "crash"
      {remove, h + "/.orlim/crash/1-0.json", true},
      {exists, h + "/.orlim/crash", true},
      {exists, h + "/.orlim/setup-complete", true},
      {write_text_file, h + "/.orlim/tmp/a.json", true},
      {write_text_file, h + "/.orlim/sequence-drafts/d/x.yaml", true},
      {write_text_file, h + "/.orlim/daemon-token", false},
      {write_text_file, h + "/.orlim/bin/orlim", false},
      {write_text_file, h + "/.orlim/sequence/s.yaml", false},
      {write_text_file, h + "/.orlim/tmp", false},
      {mkdir, h + "/.orlim/sequence-drafts", true},
      {mkdir, h + "/.orlim/tmp/x", false},
      {remove, h + "/.orlim/bin/orlim", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scope.allows(c.command, c.path), c.allowed) << fs_command_name(c.command) << " " << c.path;
}

TEST_F(Scopes, RunTimeAdditions) {
  FsScope scope = FsScope::standard(home);
  const fs::path wsl = tmp.path() / "wsl-home";
  fs::create_directories(wsl / "tmp");
  // Both paths are refused before the additions, which proves that the later acceptances come from
  // the calls below and not from the standard scope.
  EXPECT_FALSE(scope.allows(FsCommand::write_text_file, wsl / "tmp/a.json"));
  EXPECT_FALSE(scope.allows(FsCommand::read_text_file, wsl / "daemon-token"));
  // Covers the folder itself as well as what is in it: further down, exists on wsl/tmp and a write
  // to wsl/tmp/a.json both pass.
  scope.allow_directory(wsl / "tmp");
  // A token allowed as a plain file is still a credential by its name.
  scope.allow_file(wsl / "daemon-token");
  EXPECT_FALSE(scope.allows(FsCommand::read_text_file, wsl / "daemon-token"));
  // Only this call opens the token for reading; the plain allow_file above left it refused.
  scope.allow_credential_file(wsl / "daemon-token");
  EXPECT_TRUE(scope.allows(FsCommand::write_text_file, wsl / "tmp/a.json"));
  EXPECT_TRUE(scope.allows(FsCommand::exists, wsl / "tmp"));
  EXPECT_TRUE(scope.allows(FsCommand::read_text_file, wsl / "daemon-token"));
  // By now the folder holding the link and the token it points to are both allowed, each by its
  // own path. Reading the token under the name plan.md must still fail, or a harmless name would
  // hide a credential. The token is never created here, so this holds for a dangling link too.
  fs::create_symlink(wsl / "daemon-token", wsl / "tmp/plan.md");
  EXPECT_FALSE(scope.allows(FsCommand::read_text_file, wsl / "tmp/plan.md"));
  // The credential is allowed by its exact path, so a longer name with the same beginning gains
  // nothing.
  EXPECT_FALSE(scope.allows(FsCommand::read_text_file, wsl / "daemon-token-2"));
  EXPECT_FALSE(scope.allows(FsCommand::read_text_file, wsl / "crash/x.json"));
}

// A name is looked up in the sets handed in, and the answer carries the command to run. Own tools
// become full paths under the home, while system programs keep their bare name.
TEST(ProgramScope, AllowList) {
  const fs::path home = "/home/op";
  const ProgramScopeSet execute[] = {ProgramScopeSet::execute_main, ProgramScopeSet::execute_windows};
  const ProgramScopeSet spawn[] = {ProgramScopeSet::spawn};
  EXPECT_EQ(program_scope_set(ProgramScopeSet::execute_main).size(), 23u);
  // The requested name and the file name differ: "orlim-ideas" loses its prefix and becomes
  // .orlim/bin/ideas, whereas plain "orlim" below stays as it is.
  EXPECT_EQ(resolve_program("orlim-ideas", execute, home)->cmd, "/home/op/.orlim/bin/ideas");
  EXPECT_EQ(resolve_program("orlim-code-index", execute, home)->cmd, "/home/op/.orlim/bin/code-index");
  EXPECT_EQ(resolve_program("orlim", execute, home)->cmd, "/home/op/.orlim/bin/orlim");
  EXPECT_EQ(resolve_program("wsl.exe", execute, home)->cmd, "wsl.exe");
  EXPECT_EQ(resolve_program("git", execute, home)->cmd, "git");
  EXPECT_EQ(resolve_program("bun", spawn, home)->cmd, "bun");
  // The first three names are accepted with the execute sets above, so the refusal shows that
  // spawn does not inherit from them.
  for (const char* refused : {"wsl.exe", "orlim-ideas", "git", "sh"}) EXPECT_FALSE(resolve_program(refused, spawn, home));
  // Names must match exactly. "ideas" is the file name behind an accepted request but no request
  // itself, "Orlim" differs in case, and "bun " has a trailing space.
  for (const char* refused : {"sh", "orlim-unknown", "/bin/sh", "ideas", "Orlim", "bun "})
    EXPECT_FALSE(resolve_program(refused, execute, home)) << refused;
}
