// wsl.exe runs on Windows: a fake wsl.exe in the system folder, started by
// CreateProcessW the way the board starts the real one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "core/input_limits.hpp"
#include "win_test_support.hpp"
#include "wsl/wsl_run.hpp"
#include "wsl/wsl_settings.hpp"
#include "wsl/wsl_status.hpp"
#include "wsl_bootstrap/feature_install.hpp"
#include "wsl_bootstrap/streamed_run.hpp"
#include "wsl_bootstrap/wsl_checks.hpp"

using namespace board;
using namespace board::wintest;

namespace {

const wsl::ArgList kList = {"--list", "--verbose"};
const std::string kHomeScript = "echo \"${ORLIM_HOME:-$HOME/.orlim}\"";
wsl::ArgList home_query(const std::string& distro) { return {"-d", distro, "-e", "sh", "-lc", kHomeScript}; }

// This build's own settings (the system folder's wsl.exe, the real
// environment), with no Orlim home and the listed folders present.
wsl::WslSettings windows_settings(std::set<std::string> folders = {}) {
  wsl::WslSettings s = wsl::default_wsl_settings();
  s.orlim_home = [] { return std::optional<std::filesystem::path>{}; };
  s.is_directory = [folders](const std::filesystem::path& p) { return folders.contains(utf8(p.wstring())); };
  return s;
}

}  // namespace

TEST(WindowsWslRuns, TheSystemFoldersWslExeAnswers) {
  FakeWsl fake(rules({rule({"ok"}, {{"stdout", Json{{"hex", "61ff62200a"}}}, {"stderr", utf8_bytes("ignored")}}),
                      rule({"wide"}, {{"stdout", utf16("Hi", true)}}),
                      rule({"fail"}, {{"stderr", utf8_bytes("\n  no such distro \r\n")}, {"code", 255}}),
                      rule({"crash"}, {{"code", -1073741819}})}));
  wsl::ScopedWslSettings scoped(windows_settings());
  ASSERT_TRUE(wsl::wsl_settings()->is_windows);

  EXPECT_EQ(wsl::run_wsl_capture({"ok"}), "a\xEF\xBF\xBD" "b \n") << "lossy UTF-8, untrimmed";
  EXPECT_EQ(wsl::run_wsl_capture({"wide"}), std::string("\xEF\xBF\xBD\xEF\xBF\xBDH\0i\0", 10)) << "never UTF-16";
  EXPECT_EQ(wsl::run_wsl_capture({"fail"}).error().text, "wsl.exe exited 255: no such distro");
  EXPECT_EQ(wsl::run_wsl_capture({"crash"}).error().text, "wsl.exe exited -1073741819: ") << "NTSTATUS codes read signed";

  const auto calls = fake.calls();
  ASSERT_EQ(calls.size(), 4u);
  for (const auto& call : calls)
    EXPECT_EQ(call.program, utf8(FakeWsl::system_copy().wstring())) << "started from the system folder";
}

TEST(WindowsWslRuns, OutcomeCheckAndStreamedRun) {
  FakeWsl fake(rules({rule({"both"}, {{"stdout", utf16("out\r\n")}, {"stderr", utf16("err\r\n")}, {"code", 3}}),
                      rule({"lines"}, {{"stdout", Json::array({utf16("one\r\ntw"), utf16("o\r\n"), utf16("three")})},
                                       {"stderr", utf8_bytes("warn\n")},
                                       {"delayMs", 20}})}));
  wsl::ScopedWslSettings scoped(windows_settings());
  auto outcome = wsl_bootstrap::run_wsl_outcome({"both"});
  EXPECT_TRUE(outcome.ran);
  EXPECT_EQ(outcome.code, 3);
  EXPECT_EQ(outcome.text, "out\r\n\nerr\r\n");
  EXPECT_EQ(wsl_bootstrap::run_wsl_check({"both"}).text, "out\r\n");

  RecordingApp app;
  const auto streamed = wsl_bootstrap::run_wsl_streamed(app, {"lines"});
  EXPECT_TRUE(streamed.has_value()) << streamed.error();
  auto log = app.lines(wsl_bootstrap::kWslLogEvent);
  std::vector<std::string> out;
  for (const auto& line : log)
    if (line != "warn") out.push_back(line);
  EXPECT_EQ(out, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(std::count(log.begin(), log.end(), "warn"), 1);
  EXPECT_EQ(wsl_bootstrap::run_wsl_streamed(app, {"both"}).error(), "wsl.exe both exited 3");
}

// Output cut inside characters by the pipe reads still comes out whole: each
// read's bytes are decoded once, what a character still lacks waits.
TEST(WindowsWslRuns, AStreamedRunCutInsideCharactersDecodesWhole) {
  // "\u00C9tape 1\r\n\U0001F600 fini\r\n" as UTF-16LE with its mark, and UTF-8 on the other stream.
  const std::string wide = "fffe" "c900740061007000650020003100" "0d000a00" "3dd800de2000660069006e006900" "0d000a00";
  const std::string narrow = "c3a9" "74" "c3a9" "0a" "f09f9880" "0a";
  const auto cut = [](const std::string& hex, std::initializer_list<std::size_t> at) {
    Json pieces = Json::array();
    std::size_t from = 0;
    for (std::size_t to : at) {
      pieces.push_back(Json{{"hex", hex.substr(2 * from, 2 * (to - from))}});
      from = to;
    }
    pieces.push_back(Json{{"hex", hex.substr(2 * from)}});
    return pieces;
  };
  FakeWsl fake(rules({rule({"cut"}, {{"stdout", cut(wide, {3, 15, 21, 22, 23})},
                                     {"stderr", cut(narrow, {1, 3, 6, 8, 9})},
                                     {"delayMs", 30}})}));
  wsl::ScopedWslSettings scoped(windows_settings());
  RecordingApp app;
  ASSERT_TRUE(wsl_bootstrap::run_wsl_streamed(app, {"cut"}).has_value());
  auto log = app.lines(wsl_bootstrap::kWslLogEvent);
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (std::vector<std::string>{"\xC3\x89tape 1", "\xC3\xA9t\xC3\xA9", "\xF0\x9F\x98\x80",
                                           "\xF0\x9F\x98\x80 fini"}));
}

// A run that prints past the limit is ended and reported as ended by it, not
// as a run that could not start.
TEST(WindowsWslRuns, ARunPastTheOutputLimitIsEndedByIt) {
  const Json flood = {{"text", std::string(1 << 20, 'x')}, {"repeat", 65}};
  FakeWsl fake(rules({rule({"flood"}, {{"stdout", flood}})}));
  wsl::ScopedWslSettings scoped(windows_settings());
  const std::string limit_error = core::limits::output_limit_error(wsl::wsl_settings()->wsl_program);
  RecordingApp app;
  EXPECT_EQ(wsl_bootstrap::run_wsl_streamed(app, {"flood"}).error(), limit_error);
  EXPECT_EQ(wsl::run_wsl_capture({"flood"}).error().text, limit_error);
}

// A first line of Cyrillic in UTF-16LE, with few zero bytes, does not make
// the run UTF-8: the lines are decoded by all of the output.
TEST(WindowsWslRuns, ACyrillicFirstLineDoesNotMakeTheRunUtf8) {
  const std::string cyrillic = "\xD0\xA3\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xBA\xD0\xB0";
  FakeWsl fake(rules({rule({"ru"}, {{"stdout", Json::array({utf16(cyrillic + "\r\n"),
                                                           utf16("Installing: Windows Subsystem for Linux\r\n")})},
                                    {"delayMs", 200}})}));
  wsl::ScopedWslSettings scoped(windows_settings());
  RecordingApp app;
  ASSERT_TRUE(wsl_bootstrap::run_wsl_streamed(app, {"ru"}).has_value());
  const auto log = app.lines(wsl_bootstrap::kWslLogEvent);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
            (std::vector<std::string>{cyrillic, "Installing: Windows Subsystem for Linux"}));
  EXPECT_EQ(wsl_bootstrap::run_wsl_outcome({"ru"}).text, cyrillic + "\r\nInstalling: Windows Subsystem for Linux\r\n");
}

// Past its time limit a run is ended (its job with it) and fails saying so;
// the probe's run still counts as started.
// An answer past its time did not answer (no code); a long run is ended once
// it has printed nothing for its idle limit.
TEST(WindowsWslRuns, ARunPastItsTimeLimitIsEnded) {
  FakeWsl fake(rules({rule({"--status"}, {{"stdout", utf16("Default Distribution: Ubuntu\r\n")}, {"hangMs", 60000}})}));
  auto settings = windows_settings();
  settings.answer_time = std::chrono::milliseconds(2000);
  settings.long_run_idle = std::chrono::milliseconds(2000);
  wsl::ScopedWslSettings scoped(settings);
  const auto started = std::chrono::steady_clock::now();
  const auto outcome = wsl_bootstrap::run_wsl_outcome({"--status"});
  EXPECT_TRUE(outcome.ran);
  EXPECT_FALSE(outcome.answered);
  EXPECT_EQ(outcome.code, std::nullopt);
  EXPECT_EQ(outcome.text, "wsl.exe --status did not answer within 2 s");
  RecordingApp app;
  EXPECT_EQ(wsl_bootstrap::run_wsl_streamed(app, {"--status"}).error(),
            "wsl.exe --status printed nothing for 2 s and was ended");
  EXPECT_EQ(app.lines(wsl_bootstrap::kWslLogEvent), std::vector<std::string>{"Default Distribution: Ubuntu"});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

// The elevated install's launcher, started the Windows way (its standard
// output discarded, its error stream read by a thread): the log it writes is
// tailed into the event, and its failure is its exit code and error stream.
TEST(WindowsWslRuns, TheElevatedInstallsLauncherTailsTheLogAndTellsItsFailure) {
  TempDir dir;
  FakeWsl fake(rules({prefix_rule({"-NoProfile", "-NonInteractive", "-Command"},
                                  {{"log", Json::array({utf16("Installing\r\n", true), utf16("Done, no line feed")})},
                                   {"stderr", utf8_bytes("Start-Process : The operation was canceled by the user.\r\n")},
                                   {"delayMs", 700},
                                   {"code", 1}})}));
  const fs::path launcher = dir.path() / L"powershell.exe";
  fake.place(launcher);
  auto settings = windows_settings();
  settings.powershell_program = utf8(launcher.wstring());
  wsl::ScopedWslSettings scoped(settings);
  RecordingApp app;
  const auto result = wsl_bootstrap::install_wsl_feature_elevated(app, dir.path() / L"wsl-install.log");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "the elevated WSL install exited 1: Start-Process : The operation was canceled by the user.");
  EXPECT_EQ(app.lines(wsl_bootstrap::kWslLogEvent), (std::vector<std::string>{"Installing", "Done, no line feed"}));
}

TEST(WindowsWslRuns, TheProbeFindsTheHomeOrTellsOfAMissingDistro) {
  const std::string ubuntu_home = "\\\\wsl.localhost\\Ubuntu\\home\\me\\.orlim";
  FakeWsl fake(rules({rule(kList, {{"stdout", utf16("  NAME      STATE           VERSION\r\n"
                                                   "* Ubuntu    Running         2\r\n"
                                                   "  Legacy    Stopped         1\r\n",
                                                   true)}}),
                      rule(home_query("Ubuntu"), {{"stdout", utf8_bytes("/home/me/.orlim\n")}}),
                      rule(home_query("Gone"),
                           {{"stderr", utf8_bytes("There is no distribution with the supplied name.\r\n")},
                            {"code", -2147024894}})}));
  wsl::ScopedWslSettings scoped(windows_settings({ubuntu_home}));
  {
    ScopedEnv distro(L"ORLIM_WSL_DISTRO", std::nullopt);
    wsl::reset_wsl_bridge();
    EXPECT_EQ(wsl::wsl_bridge_record_json(wsl::probe_wsl_bridge()),
              (Json{{"kind", "ready"}, {"distro", "Ubuntu"}, {"linuxHome", "/home/me/.orlim"},
                    {"windowsHome", ubuntu_home}}));
  }
  {
    ScopedEnv distro(L"ORLIM_WSL_DISTRO", L"Gone");
    wsl::reset_wsl_bridge();
    EXPECT_EQ(wsl::wsl_bridge_record_json(wsl::probe_wsl_bridge()),
              (Json{{"kind", "unavailable"},
                    {"reason", "wsl.exe exited -2147024894: There is no distribution with the supplied name."}}));
  }
  wsl::reset_wsl_bridge();
  EXPECT_EQ(fake.args(), (std::vector<wsl::ArgList>{kList, home_query("Ubuntu"), home_query("Gone")}));
}

// A Linux home with a letter outside ASCII is looked for as the Unicode path
// it names, not as its bytes read in the ANSI code page.
TEST(WindowsWslRuns, AHomeWithANonAsciiLetterIsFound) {
  const std::string home = "/home/zo\xC3\xAB/.orlim";
  const std::string windows_home = "\\\\wsl.localhost\\Ubuntu\\home\\zo\xC3\xAB\\.orlim";
  FakeWsl fake(rules({rule(home_query("Ubuntu"), {{"stdout", utf8_bytes(home + "\n")}})}));
  wsl::ScopedWslSettings scoped(windows_settings({windows_home}));
  ScopedEnv distro(L"ORLIM_WSL_DISTRO", L"Ubuntu");
  wsl::reset_wsl_bridge();
  EXPECT_EQ(wsl::wsl_bridge_record_json(wsl::probe_wsl_bridge()),
            (Json{{"kind", "ready"}, {"distro", "Ubuntu"}, {"linuxHome", home}, {"windowsHome", windows_home}}));
  wsl::reset_wsl_bridge();
}

TEST(WindowsWslRuns, AMissingWslExeIsTheSystemsText) {
  ASSERT_FALSE(std::filesystem::exists(FakeWsl::system_copy()));
  wsl::ScopedWslSettings scoped(windows_settings());
  const auto error = wsl::run_wsl_capture({"x"}).error().text;
  EXPECT_TRUE(error.starts_with("could not run wsl.exe: ")) << error;
  EXPECT_NE(error.find("(os error 2)"), std::string::npos) << error;
  EXPECT_FALSE(wsl_bootstrap::run_wsl_outcome({"x"}).ran);
}
