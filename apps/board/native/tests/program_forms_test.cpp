// The argument forms, environment and working folder of page-started programs.
#include <gtest/gtest.h>

#include "shell/program_forms.hpp"

using namespace board::shell;

namespace {

// Admission is judged against these strings, not the machine the suite runs on, so the rows below
// must be kept in step with them. A bun entry under "/src/orlim" is admitted, while
// "/src/orlimX/apps/ideas/src/cli.ts" shares the leading characters but not the folder and is
// refused. The last member, empty here, is the list of ready WSL homes.
const ProgramContext kLinux{"/home/op", "/src/orlim", {}};
// The source root is written as Windows sees it, but the rows name the same folder as Linux does:
// \\wsl.localhost\Ubuntu\home\op\orlim has to match /home/op/orlim/apps/ideas/src/cli.ts. The pair
// at the end ties a home to one distro, so /home/op/.orlim/bin/ideas is admitted with "-d Ubuntu"
// and refused with "-d Debian".
const ProgramContext kWindows{"C:\\Users\\op", "\\\\wsl.localhost\\Ubuntu\\home\\op\\orlim", {{"Ubuntu", "/home/op/.orlim"}}};

struct Case {
  const char* what;
  std::string_view name;
  // The set is part of the question, not a label: "/src/orlim/apps/ideas/src/cli.ts" is admitted
  // for bun under execute_main and refused under spawn, where build-binaries.ts with "--install"
  // is the form that passes.
  ProgramScopeSet set;
  std::vector<std::string> args;
  // Only admitted or refused is compared, not the reason. A refused row therefore says most when
  // it differs from an admitted one in a single point, as "git trailing extra" does by its added
  // "--output=x".
  bool admitted;
};

using S = ProgramScopeSet;
// Shared by an admitted row and by "osascript two scripts", so that the latter can only be refused
// for its second "-e". It has to stay above the table, which copies it while being initialized;
// objects in one file are initialized in the order they are declared.
const std::string kAttachScript = "tell application \"Terminal\"\n  activate\n  do script \"tmux attach-session -t job-1\"\nend tell";

// The rules differ by program: orlim-ideas may carry "-c" and "$(id)" as plain arguments, while
// git is refused for "-c" wherever it stands. Forms have to match from end to end, hence the pull
// request addresses with something added in front ("xhttps") or behind ("/../../x"). The row with
// a NUL builds its string with an explicit length of 3, because a bare literal would stop at the
// NUL and pass just "a".
const Case kLinuxCases[] = {
    // the forms the board runs
    {"default branch", "git", S::execute_main, {"-C", "/work/repo", "symbolic-ref", "--short", "refs/remotes/origin/HEAD"}, true},
    {"current branch", "git", S::execute_main, {"-C", "/work/repo", "rev-parse", "--abbrev-ref", "HEAD"}, true},
    {"pull request state", "gh", S::execute_main, {"pr", "view", "https://github.com/acme/widgets/pull/42", "--json", "state,mergedAt,mergeable"}, true},
    {"gh login", "gh", S::execute_main, {"auth", "login"}, true},
    {"source entry", "bun", S::execute_main, {"/src/orlim/apps/ideas/src/cli.ts", "list", "--json", "-e"}, true},
    {"rebuild", "bun", S::spawn, {"/src/orlim/scripts/build-binaries.ts", "--install"}, true},
    {"orchestrator, any args", "orlim-ideas", S::execute_main, {"-c", "--exec-path=/x", "$(id)"}, true},
    {"notification", "osascript", S::execute_main, {"-e", "display notification \"a \\\"q\\\" \\\\ b\" with title \"T\""}, true},
    {"terminal script", "osascript", S::execute_main, {"-e", kAttachScript}, true},
    {"linux terminal, job", "x-terminal-emulator", S::execute_main, {"-e", "tmux", "attach-session", "-t", "job-1"}, true},
    {"linux terminal, gh login", "x-terminal-emulator", S::execute_main, {"-e", "gh", "auth", "login"}, true},
    // options that run other code
    {"git -c alias", "git", S::execute_main, {"-c", "alias.x=!id", "x"}, false},
    {"git -c after -C", "git", S::execute_main, {"-C", "/work/repo", "-c", "core.pager=id", "rev-parse", "--abbrev-ref", "HEAD"}, false},
    {"git --exec-path", "git", S::execute_main, {"--exec-path=/tmp", "-C", "/work/repo", "rev-parse", "--abbrev-ref", "HEAD"}, false},
    {"git other subcommand", "git", S::execute_main, {"-C", "/work/repo", "diff", "--no-index", "/bin/true", "/bin/false"}, false},
    {"git fetch upload-pack", "git", S::execute_main, {"-C", "/work/repo", "fetch", "--upload-pack=id", "origin"}, false},
    {"git trailing extra", "git", S::execute_main, {"-C", "/work/repo", "rev-parse", "--abbrev-ref", "HEAD", "--output=x"}, false},
    {"git relative dir", "git", S::execute_main, {"-C", "repo", "rev-parse", "--abbrev-ref", "HEAD"}, false},
    {"git dir as option", "git", S::execute_main, {"-C", "--git-dir=/x", "rev-parse", "--abbrev-ref", "HEAD"}, false},
    {"git dir with ..", "git", S::execute_main, {"-C", "/work/../home/op/.orlim/tmp/r", "rev-parse", "--abbrev-ref", "HEAD"}, false},
    {"git dir in the writable home", "git", S::execute_main, {"-C", "/home/op/.orlim/tmp/r", "rev-parse", "--abbrev-ref", "HEAD"}, false},
    {"git truncated form", "git", S::execute_main, {"-C", "/work/repo", "rev-parse"}, false},
    {"gh other host", "gh", S::execute_main, {"pr", "view", "https://evil.example/acme/w/pull/1", "--json", "state"}, false},
    {"gh url not anchored", "gh", S::execute_main, {"pr", "view", "https://github.com/a/b/pull/1/../../x", "--json", "state"}, false},
    {"gh url prefix only", "gh", S::execute_main, {"pr", "view", "xhttps://github.com/a/b/pull/1", "--json", "state"}, false},
    {"gh issue url", "gh", S::execute_main, {"pr", "view", "https://github.com/a/b/issues/1", "--json", "state"}, false},
    {"gh --jq", "gh", S::execute_main, {"pr", "view", "https://github.com/a/b/pull/1", "--json", "state", "--jq", ".x"}, false},
    {"gh fields with template", "gh", S::execute_main, {"pr", "view", "https://github.com/a/b/pull/1", "--json", "state --template"}, false},
    {"gh api", "gh", S::execute_main, {"api", "-X", "DELETE", "repos/a/b"}, false},
    {"gh extension", "gh", S::execute_main, {"extension", "exec", "x"}, false},
    {"bun -e", "bun", S::execute_main, {"-e", "require('child_process').execSync('id')"}, false},
    {"bun option first", "bun", S::execute_main, {"--preload=/tmp/x.ts", "/src/orlim/apps/ideas/src/cli.ts"}, false},
    {"bun other root", "bun", S::execute_main, {"/home/op/.orlim/tmp/apps/x/src/cli.ts"}, false},
    {"bun app escapes", "bun", S::execute_main, {"/src/orlim/apps/../../tmp/src/cli.ts"}, false},
    {"bun root prefix", "bun", S::execute_main, {"/src/orlimX/apps/ideas/src/cli.ts"}, false},
    {"bun run script", "bun", S::execute_main, {"run", "/tmp/x.ts"}, false},
    {"bun spawn, other script", "bun", S::spawn, {"/src/orlim/apps/ideas/src/cli.ts"}, false},
    {"bun spawn, no flag", "bun", S::spawn, {"/src/orlim/scripts/build-binaries.ts"}, false},
    {"bun spawn, empty", "bun", S::spawn, {}, false},
    {"osascript shell", "osascript", S::execute_main, {"-e", "do shell script \"id\""}, false},
    {"notification breaking out", "osascript", S::execute_main, {"-e", "display notification \"a\" with title \"b\" & (do shell script \"id\")"}, false},
    {"notification bad escape", "osascript", S::execute_main, {"-e", "display notification \"a\\\" with title \"b\""}, false},
    {"osascript two scripts", "osascript", S::execute_main, {"-e", kAttachScript, "-e", "do shell script \"id\""}, false},
    {"terminal script, shell", "osascript", S::execute_main, {"-e", "tell application \"Terminal\"\n  activate\n  do script \"id; rm -rf ~\"\nend tell"}, false},
    {"terminal script, any program", "osascript", S::execute_main, {"-e", "tell application \"Terminal\"\n  activate\n  do script \"sh\"\nend tell"}, false},
    {"linux terminal, shell", "x-terminal-emulator", S::execute_main, {"-e", "sh", "-c", "id"}, false},
    {"linux terminal, tmux command", "x-terminal-emulator", S::execute_main, {"-e", "tmux", "new-session", "id"}, false},
    {"linux terminal, option session", "x-terminal-emulator", S::execute_main, {"-e", "tmux", "attach", "-t", "-L"}, false},
    {"linux terminal, other flag", "x-terminal-emulator", S::execute_main, {"--command=id"}, false},
    {"NUL in an orchestrator arg", "orlim", S::execute_main, {std::string("a\0b", 3)}, false},
};

// These programs are wrappers, and the command inside decides. What follows "-d Ubuntu -e" is held
// to forms like the Linux ones, so git with "-C" and rev-parse passes and git with "-c" does not.
// wt.exe and cmd.exe add one more layer and must contain a whole wsl.exe command. The session name
// "a&calc" is refused under cmd.exe, whose command line treats & as a separator between commands.
const Case kWindowsCases[] = {
    {"installed program", "wsl.exe", S::execute_windows, {"-d", "Ubuntu", "-e", "/home/op/.orlim/bin/ideas", "list", "--json"}, true},
    {"bun entry, Linux root", "wsl.exe", S::execute_windows, {"-d", "Ubuntu", "-e", "bun", "/home/op/orlim/apps/ideas/src/cli.ts", "list"}, true},
    {"git inside", "wsl.exe", S::execute_windows, {"-d", "Ubuntu", "-e", "git", "-C", "/work/repo", "rev-parse", "--abbrev-ref", "HEAD"}, true},
    {"wt job", "wt.exe", S::execute_windows, {"new-tab", "--", "wsl.exe", "-d", "Ubuntu", "-e", "tmux", "attach-session", "-t", "job-1"}, true},
    {"cmd job", "cmd.exe", S::execute_windows, {"/c", "start", "", "wsl.exe", "-d", "Ubuntu", "-e", "gh", "auth", "login"}, true},
    {"wsl any program", "wsl.exe", S::execute_windows, {"-d", "Ubuntu", "-e", "sh", "-c", "id"}, false},
    {"wsl git -c", "wsl.exe", S::execute_windows, {"-d", "Ubuntu", "-e", "git", "-c", "alias.x=!id", "x"}, false},
    {"wsl installed, other distro", "wsl.exe", S::execute_windows, {"-d", "Debian", "-e", "/home/op/.orlim/bin/ideas"}, false},
    {"wsl program from tmp", "wsl.exe", S::execute_windows, {"-d", "Ubuntu", "-e", "/home/op/.orlim/tmp/bin/ideas"}, false},
    {"wsl bin escape", "wsl.exe", S::execute_windows, {"-d", "Ubuntu", "-e", "/home/op/.orlim/bin/../tmp/x"}, false},
    {"wsl shell form", "wsl.exe", S::execute_windows, {"-d", "Ubuntu", "--", "id"}, false},
    {"wsl bad distro", "wsl.exe", S::execute_windows, {"-d", "-u", "-e", "git"}, false},
    {"wsl no program", "wsl.exe", S::execute_windows, {"-d", "Ubuntu", "-e"}, false},
    {"cmd shell", "cmd.exe", S::execute_windows, {"/c", "calc.exe"}, false},
    {"cmd operators", "cmd.exe", S::execute_windows, {"/c", "start", "", "wsl.exe", "-d", "Ubuntu", "-e", "tmux", "attach", "-t", "a&calc"}, false},
    {"wt other program", "wt.exe", S::execute_windows, {"new-tab", "--", "powershell.exe"}, false},
};

// Uses EXPECT rather than ASSERT so that one wrong row does not hide the results of the rows after
// it.
void check(const Case& c, const ProgramContext& context) {
  const auto result = admit_program({c.name, c.set, c.args}, context);
  // The error is read only when the result holds one. A row wrongly refused thus prints its
  // reason, and a row wrongly admitted prints just its label.
  EXPECT_EQ(result.has_value(), c.admitted) << c.what << (result ? "" : ": " + result.error());
}

}  // namespace

TEST(ProgramForms, LinuxForms) {
  for (const auto& c : kLinuxCases) check(c, kLinux);
}

// No platform condition guards this test, so the Windows forms are also checked where the suite
// runs on Linux.
TEST(ProgramForms, WindowsForms) {
  for (const auto& c : kWindowsCases) check(c, kWindows);
}

// Whether a variable may be set depends on the program too: ORLIM_CONTEXT passes with orlim-ideas
// and bun but not with git, although the git arguments in that row are an admitted form. A
// permitted name is still refused when its value contains a NUL.
TEST(ProgramForms, EnvironmentOnlyTheRunnersNames) {
  struct EnvCase {
    std::string_view name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    bool admitted;
  };
  const EnvCase cases[] = {
      {"orlim-ideas", {"list"}, {{"ORLIM_CONTEXT", "work"}}, true},
      {"bun", {"/src/orlim/apps/ideas/src/cli.ts"}, {{"ORLIM_CONTEXT", "work"}}, true},
      {"orlim-ideas", {"list"}, {{"LD_PRELOAD", "/home/op/.orlim/tmp/x.so"}}, false},
      {"orlim-ideas", {"list"}, {{"PATH", "/tmp"}}, false},
      {"orlim-ideas", {"list"}, {{"WSLENV", "PATH/l"}}, false},
      {"orlim-ideas", {"list"}, {{"ORLIM_CONTEXT", std::string("a\0b", 3)}}, false},
      {"git", {"-C", "/r", "rev-parse", "--abbrev-ref", "HEAD"}, {{"GIT_CONFIG_COUNT", "1"}, {"GIT_CONFIG_KEY_0", "core.fsmonitor"}}, false},
      {"git", {"-C", "/r", "rev-parse", "--abbrev-ref", "HEAD"}, {{"ORLIM_CONTEXT", "work"}}, false},
  };
  for (const auto& c : cases) {
    // The environment goes in as a pointer to the row's own map, which has to live through the
    // call. The form tables leave this member out.
    const auto result = admit_program({c.name, S::execute_main, c.args, &c.env}, kLinux);
    EXPECT_EQ(result.has_value(), c.admitted) << c.name << " " << (c.env.empty() ? "" : c.env.begin()->first);
  }
  // WSLENV lists the variables that are carried across between Windows and WSL. Here it names only
  // ORLIM_CONTEXT, which is itself set and permitted.
  const std::map<std::string, std::string> bridged{{"ORLIM_CONTEXT", "w"}, {"WSLENV", "ORLIM_CONTEXT"}};
  const std::vector<std::string> wsl_args{"-d", "Ubuntu", "-e", "/home/op/.orlim/bin/ideas"};
  EXPECT_TRUE(admit_program({"wsl.exe", S::execute_windows, wsl_args, &bridged}, kWindows));
}

TEST(ProgramForms, NoWorkingFolderFromThePage) {
  const std::vector<std::string> args{"list"};
  // Covers two states of the folder member: a pointer to a path, which is refused, and a pointer
  // to an empty optional, which counts as no folder asked for.
  const std::optional<std::filesystem::path> outside = "/etc", none;
  const auto refused = admit_program({"orlim", S::execute_main, args, nullptr, &outside}, kLinux);
  // Has to stop the test on failure, since the next line reads an error that an admitted result
  // would not have.
  ASSERT_FALSE(refused);
  // The text is checked so that the refusal is known to come from the folder; the same arguments
  // are admitted below without one.
  EXPECT_NE(refused.error().find("working folder"), std::string::npos);
  EXPECT_TRUE(admit_program({"orlim", S::execute_main, args, nullptr, &none}, kLinux));
}

TEST(ProgramForms, InstalledWslProgramsNeedAReadyHome) {
  const std::vector<std::string> args{"-d", "Ubuntu", "-e", "/home/op/.orlim/bin/ideas"};
  // The list of homes is given as empty instead of being read from the shared state, so the first
  // expectation holds whatever was registered earlier in the process.
  const ProgramContext before{"C:\\Users\\op", "C:\\src", {}};
  EXPECT_FALSE(admit_program({"wsl.exe", S::execute_windows, args}, before));
  // Registers the home in state that outlives this test, and nothing here takes it back. The other
  // tests are unaffected because their contexts spell out their own homes.
  admit_wsl_home({"Ubuntu", "/home/op/.orlim"});
  // Built only after the registration, so that the list it reads includes Ubuntu. The source root
  // is the same as before, which leaves the registered home as the one difference that turns the
  // refusal into an admission.
  const ProgramContext after{"C:\\Users\\op", "C:\\src", admitted_wsl_homes()};
  EXPECT_TRUE(admit_program({"wsl.exe", S::execute_windows, args}, after));
}
