// wsl.exe runs: the three captured shapes, the streamed run with its log
// events, and the probe command built on them.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "fixtures/wsl/fake_wsl.hpp"
#include "wsl/wsl_run.hpp"
#include "wsl_bootstrap/streamed_run.hpp"
#include "wsl_bootstrap/wsl_checks.hpp"

using namespace board;
using namespace board::test;
using namespace std::string_literals;

namespace {

std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string utf16le(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

std::string utf16le_of(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return out;
}

// Settings whose wsl.exe is a shell script (it starts at once, on a busy
// machine too): `--status` waits in a child for 30 s, the rest answer.
struct ScriptWsl {
  TempDir dir;
  std::filesystem::path program = dir.path() / "wsl.exe";
  ScriptWsl() {
    std::ofstream(program) << "#!/bin/sh\ncase \"$1\" in\n"
                              "  --status|--install) echo Downloading; sleep 30; echo late ;;\n"
                              "  --update) for i in 1 2 3 4 5 6 7 8; do echo step $i; sleep 0.3; done ;;\n"
                              "  --version) echo 'WSL version: 2.1.5.0' ;;\n"
                              "  *) echo none ;;\nesac\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  }
  wsl::WslSettings settings(std::chrono::milliseconds limit) const {
    FakeWsl unused;
    auto s = fake_windows(unused);
    s.wsl_program = program.string();
    s.answer_time = limit;
    s.long_run_idle = limit;
    return s;
  }
};

// Settings whose wsl.exe cannot be started.
wsl::WslSettings missing_wsl(const FakeWsl& fake) {
  auto s = fake_windows(fake);
  s.wsl_program = (fake.program().parent_path() / "missing" / "wsl.exe").string();
  return s;
}

}  // namespace

TEST(WslCapture, OutputOrOneErrorText) {
  FakeWsl fake(rules({rule({"ok"}, {{"stdout", Json{{"hex", hex("a\xFF" "b \n")}}}, {"stderr", utf8("ignored")}}),
                      rule({"quiet-fail"}, {{"code", 1}}),
                      rule({"loud-fail"}, {{"stderr", utf8("\n  no such distro \r\n")}, {"code", 255}})}));
  {
    wsl::ScopedWslSettings scoped(fake_windows(fake));
    EXPECT_EQ(wsl::run_wsl_capture({"ok"}), "a\xEF\xBF\xBD" "b \n") << "lossy UTF-8, untrimmed";
    EXPECT_EQ(wsl::run_wsl_capture({"quiet-fail"}).error().text, "wsl.exe exited 1: ");
    EXPECT_EQ(wsl::run_wsl_capture({"loud-fail"}).error().text, "wsl.exe exited 255: no such distro");
  }
  wsl::ScopedWslSettings scoped(missing_wsl(fake));
  EXPECT_EQ(wsl::run_wsl_capture({"ok"}).error().text, "could not run wsl.exe: No such file or directory");
}

TEST(WslCapture, OutcomeAndCheckDecodeAndJudgeNothing) {
  FakeWsl fake(rules({rule({"blank-err"}, {{"stdout", utf8("out\n")}, {"stderr", utf8("  \n\t")}}),
                      rule({"word-err"}, {{"stdout", utf8("out\n")}, {"stderr", utf8("  word\n")}, {"code", 4}}),
                      rule({"only-err"}, {{"stderr", utf16("denied\r\n", true)}}),
                      rule({"wide"}, {{"stdout", utf16("Hello", true)}})}));
  {
    wsl::ScopedWslSettings scoped(fake_windows(fake));
    auto blank = wsl_bootstrap::run_wsl_outcome({"blank-err"});
    EXPECT_EQ(blank.text, "out\n");
    EXPECT_EQ(blank.code, 0);
    EXPECT_TRUE(blank.ran);
    auto word = wsl_bootstrap::run_wsl_outcome({"word-err"});
    EXPECT_EQ(word.text, "out\n\n  word\n");
    EXPECT_EQ(word.code, 4);
    EXPECT_EQ(wsl_bootstrap::run_wsl_outcome({"only-err"}).text, "\ndenied\r\n");
    EXPECT_EQ(wsl_bootstrap::run_wsl_outcome({"wide"}).text, "Hello");

    auto check = wsl_bootstrap::run_wsl_check({"word-err"});
    EXPECT_EQ(check.text, "out\n") << "the check drops standard error";
    EXPECT_EQ(check.code, 4);
  }
  wsl::ScopedWslSettings scoped(missing_wsl(fake));
  auto outcome = wsl_bootstrap::run_wsl_outcome({"x"});
  EXPECT_EQ(outcome.text, "wsl.exe: No such file or directory");
  EXPECT_FALSE(outcome.ran);
  EXPECT_EQ(outcome.code, std::nullopt);
  EXPECT_EQ(wsl_bootstrap::run_wsl_check({"x"}).code, std::nullopt);
}

TEST(WslStreamed, EachLineOnceAsItCompletes) {
  // UTF-16LE with its mark, cut at odd places, with a line in three reads,
  // a progress line redrawn by carriage returns, blank lines and a last
  // line without a line feed.
  const std::string bytes =
      "\xFF\xFE"s + utf16le("Downloading\r\n10%\r20%\r30%\r\n\n   \nDone  \t");
  const std::size_t cuts[] = {0, 5, 13, 27, 41, 60, bytes.size()};  // odd places, counting the mark
  std::vector<Json> chunks;
  for (std::size_t i = 0; i + 1 < std::size(cuts); ++i)
    chunks.push_back(Json{{"hex", hex(bytes.substr(cuts[i], cuts[i + 1] - cuts[i]))}});
  const wsl::ArgList args = {"--install", "-d", "Ubuntu", "--no-launch"};
  FakeWsl fake(rules({rule(args, {{"stdout", chunks}, {"delayMs", 60}})}));
  wsl::ScopedWslSettings scoped(fake_windows(fake));
  FakeApp app;
  EXPECT_TRUE(wsl_bootstrap::run_wsl_streamed(app, args).has_value());
  EXPECT_EQ(log_lines(app), (std::vector<std::string>{"Downloading", "10%\r20%\r30%", "", "", "Done"}));
}

// A first line of Cyrillic in UTF-16LE looks like UTF-8 on its own; once
// the rest shows the output is UTF-16LE, the lines go out again, readable,
// after a line that says so; a stream whose decoding holds has no such line.
TEST(WslStreamed, LinesGoOutAgainWhenTheDecodingChanges) {
  const std::string first = utf16le_of(u"\u0423\u0441\u0442\u0430\u043D\u043E\u0432\u043A\u0430\r\n");
  FakeApp app;
  {
    wsl::LogBatches log(app, wsl_bootstrap::kWslLogEvent);
    wsl_bootstrap::StreamLineForwarder reader(log);
    reader.add(first);
    reader.add(utf16le("Installing: Windows Subsystem for Linux\r\n"));
    reader.finish();
  }
  const auto lines = log_lines(app);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{std::string(wsl_bootstrap::kLinesAgain),
                                      "\xD0\xA3\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xBA\xD0\xB0",
                                      "Installing: Windows Subsystem for Linux"}));

  FakeApp steady_app;
  {
    wsl::LogBatches log(steady_app, wsl_bootstrap::kWslLogEvent);
    wsl_bootstrap::StreamLineForwarder reader(log);
    reader.add(utf16le("Installing\r\n"));
    reader.add(utf16le("Done\r\n"));
    reader.finish();
  }
  EXPECT_EQ(log_lines(steady_app), (std::vector<std::string>{"Installing", "Done"}));
}

// A flood of lines reaches the page in a few batches, at most four a second
// (and the first and the last besides, which no interval holds back).
TEST(WslStreamed, ManyLinesComeInAFewBatches) {
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; i < 20'000; ++i) {
    expected.push_back("line " + std::to_string(i));
    text += expected.back() + "\r\n";
  }
  FakeWsl fake(rules({rule({"flood"}, {{"stdout", utf8(text)}})}));
  wsl::ScopedWslSettings scoped(fake_windows(fake));
  FakeApp app;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(wsl_bootstrap::run_wsl_streamed(app, {"flood"}).has_value());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(log_lines(app), expected);
  const auto batches = log_batches(app).size();
  EXPECT_LE(batches, 10u);
  EXPECT_LE(static_cast<double>(batches), 4 * seconds + 2) << batches << " batches in " << seconds << " s";
}

// A line over 1 MiB is cut there and says so; the next line is whole.
TEST(WslStreamed, AnOverlongLineIsCutAndMarked) {
  FakeWsl fake(rules({rule({"long"}, {{"stdout", {Json{{"text", "x"}, {"encoding", "utf8"}, {"repeat", 3 << 20}},
                                                  utf8("\r\nnext\r\n")}}})}));
  wsl::ScopedWslSettings scoped(fake_windows(fake));
  FakeApp app;
  EXPECT_TRUE(wsl_bootstrap::run_wsl_streamed(app, {"long"}).has_value());
  // The cut line reaches the page in pieces that each fit a batch.
  const auto lines = log_lines(app);
  ASSERT_GE(lines.size(), 2u);
  std::string cut;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) cut += lines[i];
  EXPECT_TRUE(cut == std::string(board::core::limits::kSetupLine, 'x') + std::string(wsl::kLineCutMark))
      << cut.size() << " bytes";
  EXPECT_EQ(lines.back(), "next");
}

// A long run: one that keeps printing past its idle limit is not ended; one
// silent for it is ended with what it started (a child holding its streams
// too), and fails saying so.
TEST(WslStreamed, OnlyARunSilentForItsIdleLimitIsEnded) {
  ScriptWsl script;
  wsl::ScopedWslSettings scoped(script.settings(std::chrono::milliseconds(1000)));
  FakeApp printing;
  EXPECT_TRUE(wsl_bootstrap::run_wsl_streamed(printing, {"--update"}).has_value()) << "2.4 s of steps, 0.3 s apart";
  EXPECT_EQ(log_lines(printing).size(), 8u);
  FakeApp app;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(wsl_bootstrap::run_wsl_streamed(app, {"--install", "-d", "Ubuntu"}).error(),
            "wsl.exe --install -d Ubuntu printed nothing for 1 s and was ended");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(log_lines(app), std::vector<std::string>{"Downloading"});
}

TEST(WslStreamed, BothStreamsAndTheExitCode) {
  FakeWsl fake(rules({rule({"fails"}, {{"stdout", utf8("one\r\ntwo\n")}, {"stderr", utf8("bad thing\n\r")}, {"code", 1}}),
                      rule({"warns"}, {{"stderr", utf8("just a warning\n")}})}));
  FakeApp app;
  {
    wsl::ScopedWslSettings scoped(fake_windows(fake));
    EXPECT_EQ(wsl_bootstrap::run_wsl_streamed(app, {"fails"}).error(), "wsl.exe fails exited 1");
    EXPECT_EQ(log_lines(app), (std::vector<std::string>{"one", "two", "bad thing", ""}))
        << "every line is out before the answer; a lone CR at the end is an empty line";
    EXPECT_TRUE(wsl_bootstrap::run_wsl_streamed(app, {"warns"}).has_value()) << "exit 0 succeeds whatever stderr said";
  }
  wsl::ScopedWslSettings scoped(missing_wsl(fake));
  FakeApp quiet;
  EXPECT_EQ(wsl_bootstrap::run_wsl_streamed(quiet, {"--install", "-d", "Ubuntu", "--no-launch"}).error(),
            "could not start wsl.exe --install -d Ubuntu --no-launch: No such file or directory");
  EXPECT_TRUE(quiet.events().empty());
}

TEST(WslProbeCommand, ReportsTheThreeRunsAsTheyCame) {
  FakeWsl fake(rules({rule({"--version"}, {{"stdout", utf16("WSL version: 2.1.5.0\r\n", true)}}),
                      rule({"--status"}, {{"stdout", utf8("WSL version: 2.1.5.0\r\n")}, {"stderr", utf8(" \r\n")}}),
                      rule({"--list", "--verbose"},
                           {{"stderr", utf16("There are no installed distributions.\r\n")}, {"code", 1}})}));
  wsl::ScopedWslSettings scoped(fake_windows(fake));
  FakeApp app;
  auto reply = invoke(app, "orlim_wsl_probe", {{"ignored", 1}});
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(*reply, (Json{{"platform", "windows"},
                          {"wslExePresent", true},
                          {"version", {{"code", 0}, {"text", "WSL version: 2.1.5.0\r\n"}}},
                          {"status", {{"code", 0}, {"text", "WSL version: 2.1.5.0\r\n"}}},
                          {"list", {{"code", 1}, {"text", "\nThere are no installed distributions.\r\n"}}}}));
  EXPECT_EQ(fake.calls(), (std::vector<std::vector<std::string>>{{"--version"}, {"--status"}, {"--list", "--verbose"}}));
}

TEST(WslProbeCommand, MissingWslAndOtherPlatforms) {
  FakeWsl fake;
  FakeApp app;
  {
    wsl::ScopedWslSettings scoped(missing_wsl(fake));
    const Json none = {{"code", nullptr}, {"text", "wsl.exe: No such file or directory"}};
    EXPECT_EQ(invoke(app, "orlim_wsl_probe"),
              core::Reply(Json{{"platform", "windows"},
                                {"wslExePresent", false},
                                {"version", none},
                                {"status", none},
                                {"list", none}}));
  }
  auto settings = fake_windows(fake);
  settings.is_windows = false;
  wsl::ScopedWslSettings scoped(settings);
  auto reply = invoke(app, "orlim_wsl_probe");
  EXPECT_EQ((*reply)["platform"], "notWindows");
  EXPECT_EQ((*reply)["wslExePresent"], false);
  EXPECT_TRUE(fake.calls().empty());
}

// A run that printed more than the output limit had started: wsl.exe is
// there, and the outcome says what ended the run. One past its answer time
// says nothing of the machine: the probe did not answer, and the later runs
// are not asked.
TEST(WslProbeCommand, ARunEndedForTooMuchOutputHadStartedAndOnePastItsTimeDidNotAnswer) {
  {
    ScriptWsl script;
    wsl::ScopedWslSettings scoped(script.settings(std::chrono::milliseconds(1000)));
    FakeApp app;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(invoke(app, "orlim_wsl_probe"),
              core::Reply(std::unexpected(std::string("wsl.exe --status did not answer within 1 s"))));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  }
  FakeWsl flood(rules({rule({"--version"}, {{"stdout", Json{{"text", "x"}, {"encoding", "utf8"},
                                                           {"repeat", board::core::limits::kProgramOutput + 1}}}}),
                       Json{{"any", true}, {"stdout", utf8("ok\n")}}}));
  wsl::ScopedWslSettings scoped(fake_windows(flood));
  FakeApp app;
  auto reply = invoke(app, "orlim_wsl_probe");
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ((*reply)["wslExePresent"], true);
  EXPECT_EQ((*reply)["version"], (Json{{"code", 1},
                                       {"text", "wsl.exe: the program printed more than 64 MiB on one stream; "
                                                "the run was ended"}}));
}
