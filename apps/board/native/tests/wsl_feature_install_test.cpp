// The elevated install of the WSL feature: the launcher's script, the tail
// of wsl-install.log into `wsl-bootstrap://log`, and the answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "fixtures/wsl/fake_wsl.hpp"
#include "core/input_limits.hpp"
#include "core/fatal.hpp"
#include "wsl/operator_log.hpp"
#include "wsl/wsl_run.hpp"
#include "wsl/wsl_status.hpp"
#include "wsl_bootstrap/feature_install.hpp"
#include "wsl_bootstrap/streamed_run.hpp"

using namespace board;
using namespace board::test;

namespace {

const std::vector<std::string> kLauncher = {"-NoProfile", "-NonInteractive", "-Command"};

struct Install {
  TempDir dir;
  FakeWsl powershell;
  std::filesystem::path appdata;
  std::filesystem::path log;

  explicit Install(const Json& answer, const std::string& appdata_name = "AppData")
      : powershell(rules({prefix_rule(kLauncher, answer)}), "powershell.exe"),
        appdata(dir.path() / appdata_name),
        log(appdata / "com.nobex.orlim.board" / "wsl-install.log") {}

  wsl::WslSettings settings() const { return fake_windows(powershell, {{"APPDATA", appdata.string()}}); }
};

std::string hex_of(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

}  // namespace

TEST(WslFeatureInstall, TheLaunchersScriptQuotesThePath) {
  EXPECT_EQ(*wsl_bootstrap::elevated_install_script("C:\\Users\\O'Brien\\AppData\\Roaming\\com.nobex.orlim.board\\wsl-install.log"),
            "$ErrorActionPreference = 'Stop'; $line = 'wsl.exe --install --no-distribution > \"' + "
            "'C:\\Users\\O''Brien\\AppData\\Roaming\\com.nobex.orlim.board\\wsl-install.log' + '\" 2>&1'; "
            "$p = Start-Process -FilePath 'cmd.exe' -ArgumentList '/c', $line -Verb RunAs -Wait -PassThru; "
            "exit $p.ExitCode");
  // PowerShell also ends a single-quoted string at the curly quotes.
  EXPECT_EQ(wsl_bootstrap::powershell_single_quoted("a\xE2\x80\x99" "b'c\xE2\x80\x98"),
            "'a\xE2\x80\x99\xE2\x80\x99" "b''c\xE2\x80\x98\xE2\x80\x98'");
  // cmd.exe expands % and ! inside double quotes; a quote or a line break
  // would end them. Such a path never reaches the elevated line.
  for (const char* bad : {"C:\\a%PATH%b\\x.log", "C:\\a!b!\\x.log", "C:\\a\"b\\x.log", "C:\\a\r\nb\\x.log"})
    EXPECT_FALSE(wsl_bootstrap::elevated_install_script(bad).has_value()) << bad;
}

// Every wsl.exe run is started without a console window; the elevated
// install's launcher is the one program that gets one.
TEST(WslFeatureInstall, OnlyTheLauncherGetsAConsoleWindow) {
  FakeWsl fake;
  wsl::ScopedWslSettings scoped(fake_windows(fake));
  for (const auto& args : {wsl::ArgList{"--status"}, wsl::wsl_exec_args("Ubuntu", "id", {"-un"})}) {
    const auto spec = wsl::wsl_process(args);
    EXPECT_TRUE(spec.no_window) << args[0];
    EXPECT_TRUE(spec.stdin_null) << args[0];
  }
  const auto launcher = wsl_bootstrap::elevated_launcher("exit 0");
  EXPECT_FALSE(launcher.no_window);
  EXPECT_EQ(launcher.program, fake.program().string());
  EXPECT_EQ(launcher.args, (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-Command", "exit 0"}));
}

TEST(WslFeatureInstall, TailsTheLogWhileTheLauncherRuns) {
  Install install(Json{{"log",
                    {utf8("Installing WSL\r\nStep 1 \n"), utf8("partial"), utf8(" done\n\n"), utf8("last, no line feed")}},
                   {"delayMs", 650}});
  wsl::ScopedWslSettings scoped(install.settings());
  FakeApp app;
  EXPECT_EQ(invoke(app, "orlim_wsl_install_feature"), core::Reply(nullptr));
  EXPECT_EQ(log_lines(app),
            (std::vector<std::string>{"Installing WSL", "Step 1 ", "partial done", "", "last, no line feed"}))
      << "untrimmed, each once, the last one after the launcher ended";
  const auto calls = install.powershell.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-Command",
                                                *wsl_bootstrap::elevated_install_script(install.log.string())}));
  EXPECT_TRUE(std::filesystem::exists(install.log)) << "the log stays";
}

// Each read takes what was added since the last one; a character the writer
// had only half written by then comes out whole.
TEST(WslFeatureInstall, ALogWrittenInsideCharactersIsReadOnceAndWhole) {
  // "\xC9tape 1\r\n\U0001F600 fini\r\n" as UTF-16LE with its mark.
  const std::string bytes = std::string("\xFF\xFE" "\xC9\0t\0a\0p\0e\0 \0" "1\0\r\0\n\0", 20) +
                            std::string("\x3D\xD8\x00\xDE \0f\0i\0n\0i\0\r\0\n\0", 18);
  const std::size_t cuts[] = {0, 3, 15, 21, 22, 23, bytes.size()};  // inside units, and between the pair's halves
  Json pieces = Json::array();
  for (std::size_t i = 0; i + 1 < std::size(cuts); ++i)
    pieces.push_back(Json{{"hex", hex_of(bytes.substr(cuts[i], cuts[i + 1] - cuts[i]))}});
  Install install(Json{{"log", pieces}, {"delayMs", 550}});
  wsl::ScopedWslSettings scoped(install.settings());
  FakeApp app;
  EXPECT_EQ(invoke(app, "orlim_wsl_install_feature"), core::Reply(nullptr));
  EXPECT_EQ(log_lines(app), (std::vector<std::string>{"\xC3\x89tape 1", "\xF0\x9F\x98\x80 fini"}));
}

// An old log that could not be removed is not read until the install writes
// it anew: none of it passes for new, and a new log that outgrows it at once
// is read from its start.
TEST(WslFeatureInstall, AnOldLogThatStaysIsNotTakenForTheNewOne) {
  Install install(Json{{"log", {Json{{"text", "new one, longer than the old log\r\n"}, {"encoding", "utf8"}, {"replace", true}},
                                utf8("new two\r\n")}},
                       {"delayMs", 650}});
  std::filesystem::create_directories(install.log.parent_path());
  std::ofstream(install.log, std::ios::binary) << "old\r\n";
  // An append-only folder keeps its entries: the board cannot remove the log.
  const std::string dir = install.log.parent_path().string();
  if (std::system(("chattr +a '" + dir + "' 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "no chattr here";
  struct Undo {
    std::string dir;
    ~Undo() { (void)std::system(("chattr -a '" + dir + "'").c_str()); }
  } undo{dir};
  wsl::ScopedWslSettings scoped(install.settings());
  FakeApp app;
  EXPECT_EQ(invoke(app, "orlim_wsl_install_feature"), core::Reply(nullptr));
  EXPECT_EQ(log_lines(app), (std::vector<std::string>{"new one, longer than the old log", "new two"}));
}

// PowerShell's error stream goes into the message up to a bound.
// A log that shrinks was begun again (an old one that could not be removed,
// then truncated): it is read again from its start, so no new line is lost.
TEST(WslFeatureInstall, ALogBegunAgainIsReadFromItsStart) {
  Install install(Json{{"log", {utf8("old line one\r\nold line two, long enough to be past the new log\r\n"),
                                Json{{"text", "new one\r\n"}, {"encoding", "utf8"}, {"replace", true}},
                                utf8("new two\r\n")}},
                       {"delayMs", 650}});
  wsl::ScopedWslSettings scoped(install.settings());
  FakeApp app;
  EXPECT_EQ(invoke(app, "orlim_wsl_install_feature"), core::Reply(nullptr));
  const auto lines = log_lines(app);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), (std::vector<std::string>{"new one", "new two"}));
}

// The log is decoded by all of it: a Cyrillic first line does not make the
// rest of a UTF-16LE log UTF-8; past the output limit the log says it stops.
TEST(WslFeatureInstall, TheLogIsDecodedByAllOfItAndSaysWhereItStops) {
  {
    Install install(Json{{"log", {utf16("\u0423\u0441\u0442\u0430\u043D\u043E\u0432\u043A\u0430\r\n"),
                                  utf16("Installing: Windows Subsystem for Linux\r\nDone.\r\n")}},
                         {"delayMs", 650}});
    wsl::ScopedWslSettings scoped(install.settings());
    FakeApp app;
    EXPECT_EQ(invoke(app, "orlim_wsl_install_feature"), core::Reply(nullptr));
    const auto lines = log_lines(app);
    ASSERT_GE(lines.size(), 3u);
    if (lines.size() > 3) {
      EXPECT_EQ(lines[lines.size() - 4], wsl_bootstrap::kLinesAgain);
    }
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"\xD0\xA3\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xBA\xD0\xB0",
                                        "Installing: Windows Subsystem for Linux", "Done."}));
  }
  Install install(Json{{"log", Json{{"text", "x"}, {"encoding", "utf8"}, {"repeat", board::core::limits::kProgramOutput + 10}}}});
  wsl::ScopedWslSettings scoped(install.settings());
  FakeApp app;
  EXPECT_EQ(invoke(app, "orlim_wsl_install_feature"), core::Reply(nullptr));
  // The cut line reaches the page in pieces that each fit a batch.
  const auto lines = log_lines(app);
  ASSERT_GE(lines.size(), 2u);
  std::string cut;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) cut += lines[i];
  EXPECT_TRUE(cut == std::string(board::core::limits::kSetupLine, 'x') + std::string(wsl::kLineCutMark));
  EXPECT_EQ(lines.back(), "board: the install log is over 64 MiB; the rest of it is not shown");
}

// A long run: the elevation prompt (no log yet) does not count against the
// idle limit, and a log that keeps growing is not ended.
TEST(WslFeatureInstall, APromptAndAGrowingLogAreWaitedFor) {
  Install install(Json{{"log", {utf8("Installing WSL\r\n"), utf8("Step 1\r\n"), utf8("Step 2\r\n"), utf8("Done\r\n")}},
                       {"delayMs", 1200}});
  auto settings = install.settings();
  settings.long_run_idle = std::chrono::milliseconds(2000);
  wsl::ScopedWslSettings scoped(settings);
  FakeApp app;
  EXPECT_EQ(invoke(app, "orlim_wsl_install_feature"), core::Reply(nullptr)) << "4.8 s in all, past the idle limit";
  EXPECT_EQ(log_lines(app), (std::vector<std::string>{"Installing WSL", "Step 1", "Step 2", "Done"}));
}

// An install whose log stops growing is given up on, but not ended: the
// elevated part is beyond the board's reach and may still finish, so a retry
// is refused until the launcher has ended, and then runs.
TEST(WslFeatureInstall, AnInstallSilentPastItsIdleLimitIsGivenUpOnButNotEnded) {
  Install install(Json{{"log", utf8("waiting for the download\n")}, {"hangMs", 8000}});
  auto settings = install.settings();
  settings.long_run_idle = std::chrono::milliseconds(1000);
  wsl::ScopedWslSettings scoped(settings);
  FakeApp app;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(invoke(app, "orlim_wsl_install_feature"),
            core::Reply(std::unexpected(std::string(
                "the elevated WSL install has printed nothing for 1 s; it was not ended (the board cannot reach it) "
                "and may still finish, so another install can start only once it has ended"))));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(7)) << "answered while it still runs";
  EXPECT_EQ(invoke(app, "orlim_wsl_install_feature"),
            core::Reply(std::unexpected(std::string("the WSL install is already running"))));
  EXPECT_EQ(install.powershell.calls().size(), 1u) << "no second install while the first may still run";
  // Once the launcher has ended by itself, an install starts again.
  install.powershell.set_scenario(rules({prefix_rule(kLauncher, Json{{"code", 0}})}));
  core::Reply again = core::Reply(std::unexpected(std::string()));
  for (int i = 0; i < 150; ++i) {
    again = invoke(app, "orlim_wsl_install_feature");
    if (again) break;
    ASSERT_EQ(again.error(), "the WSL install is already running");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(again, core::Reply(nullptr));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(7500))
      << "the first launcher ran its whole time";
}

TEST(WslFeatureInstall, TheLaunchersErrorOutputIsCapped) {
  Install install(Json{{"stderr", Json{{"hex", hex_of(std::string(300 * 1024, 'e'))}}}, {"code", 1}});
  wsl::ScopedWslSettings scoped(install.settings());
  FakeApp app;
  const std::string error = invoke(app, "orlim_wsl_install_feature").error();
  const std::string start = "the elevated WSL install exited 1: ";
  ASSERT_TRUE(error.starts_with(start + "eee")) << error.substr(0, 80);
  EXPECT_EQ(error.size(), start.size() + board::core::limits::kErrorOutput);
}

TEST(WslFeatureInstall, AnApostropheInThePathReachesTheRightFile) {
  Install install(Json{{"log", utf16("Hello from the elevated side\r\n", true)}}, "O'Brien's App Data");
  wsl::ScopedWslSettings scoped(install.settings());
  FakeApp app;
  EXPECT_EQ(invoke(app, "orlim_wsl_install_feature"), core::Reply(nullptr));
  EXPECT_EQ(log_lines(app), (std::vector<std::string>{"Hello from the elevated side"}));
  EXPECT_TRUE(std::filesystem::exists(install.log));
}

TEST(WslFeatureInstall, FailuresAndTheirTexts) {
  struct Case {
    std::string why;
    Json answer;
    std::string error;
  };
  const Case cases[] = {
      {"a declined prompt: PowerShell's message, no log",
       {{"stderr", utf8("Start-Process : This command cannot be run due to the error: The operation was canceled by "
                        "the user.\r\n")},
        {"code", 1}},
       "the elevated WSL install exited 1: Start-Process : This command cannot be run due to the error: The "
       "operation was canceled by the user."},
      {"a failure that said nothing", {{"code", 3}}, "the elevated WSL install exited 3: "},
      {"UTF-16LE on the error stream", {{"stderr", utf16("  Access is denied.\r\n", true)}, {"code", 5}},
       "the elevated WSL install exited 5: Access is denied."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Install install(c.answer);
    std::filesystem::create_directories(install.log.parent_path());
    std::ofstream(install.log) << "a stale line from the last install\n";
    wsl::ScopedWslSettings scoped(install.settings());
    FakeApp app;
    EXPECT_EQ(invoke(app, "orlim_wsl_install_feature").error(), c.error);
    EXPECT_TRUE(log_lines(app).empty()) << "the old log was removed first";
  }
}

TEST(WslFeatureInstall, NothingStartsWithoutADirectoryOrALauncher) {
  Install install(Json{{"code", 0}});
  FakeApp app;
  {
    wsl::ScopedWslSettings scoped(fake_windows(install.powershell));
    EXPECT_EQ(invoke(app, "orlim_wsl_install_feature").error(), "no config directory to record into");
  }
  {
    auto settings = install.settings();
    settings.powershell_program = (install.dir.path() / "missing" / "powershell.exe").string();
    wsl::ScopedWslSettings scoped(settings);
    EXPECT_EQ(invoke(app, "orlim_wsl_install_feature").error(),
              "could not start powershell.exe: No such file or directory");
  }
  {
    const auto odd = install.dir.path() / "100%sure";
    wsl::ScopedWslSettings scoped(fake_windows(install.powershell, {{"APPDATA", odd.string()}}));
    EXPECT_EQ(invoke(app, "orlim_wsl_install_feature").error(),
              "the install log path " + (odd / "com.nobex.orlim.board" / "wsl-install.log").string() +
                  " holds a character that cannot be passed safely to the elevated install");
  }
  EXPECT_TRUE(install.powershell.calls().empty());
  EXPECT_TRUE(app.events().empty());
}

TEST(WslFeatureInstall, KeepsTheWslStatus) {
  Install install(Json{{"code", 0}});
  FakeWsl wsl_exe(rules({rule({"-d", "Ubuntu", "-e", "sh", "-lc", "echo \"${ORLIM_HOME:-$HOME/.orlim}\""},
                              {{"stdout", utf8("/home/me/.orlim\n")}})}));
  auto settings = install.settings();
  settings.wsl_program = wsl_exe.program().string();
  settings.env = [appdata = install.appdata.string()](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "APPDATA") return appdata;
    if (std::string_view(name) == "ORLIM_WSL_DISTRO") return "Ubuntu";
    return std::nullopt;
  };
  wsl::ScopedWslSettings scoped(settings);
  wsl::reset_wsl_bridge();
  wsl::probe_wsl_bridge();
  FakeApp app;
  EXPECT_EQ(invoke(app, "orlim_wsl_install_feature"), core::Reply(nullptr));
  wsl::probe_wsl_bridge();
  EXPECT_EQ(wsl_exe.calls().size(), 1u);
  wsl::reset_wsl_bridge();
}

#ifdef BOARD_TEST_HOOKS
TEST(WslFeatureInstall, AFailedJob) {
  Install install(Json{{"code", 0}});
  auto settings = install.settings();
  settings.on_job_start = [] { core::fatal("boom"); };
  wsl::ScopedWslSettings scoped(settings);
  FakeApp app;
  EXPECT_EQ(invoke(app, "orlim_wsl_install_feature").error(),
            "elevated install task failed: task panicked with message \"boom\"");
}
#endif
