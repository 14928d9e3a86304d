// The provisioning run: the setup's arguments and private answers file, its
// output as `provision://log` lines, the reply, the exit codes, and the WSL
// status reset.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <regex>
#include <set>
#include <thread>

#include "fixtures/cli/fake_cli.hpp"
#include "fixtures/wsl/fake_wsl.hpp"
#include "app/provision.hpp"
#include "app/provision_output.hpp"
#include "core/env.hpp"
#include "wsl/wsl_status.hpp"

using namespace board;
using namespace board::test;
namespace fs = std::filesystem;
using Calls = std::vector<std::vector<std::string>>;

namespace {

// Every line of every `provision://log` batch, in order.
std::vector<std::string> provision_log(const FakeApp& app) {
  std::vector<std::string> out;
  for (const auto& [event, payload] : app.events())
    if (event == "provision://log")
      for (const auto& line : payload) out.push_back(line.get<std::string>());
  return out;
}

// Counts events rather than lines, each comparison adding 0 or 1, so a test can check how lines
// were grouped apart from what they say.
std::size_t provision_batches(const FakeApp& app) {
  std::size_t n = 0;
  for (const auto& [event, payload] : app.events()) n += event == "provision://log";
  return n;
}

// The lines of `log` that are in `of`, in their order.
std::vector<std::string> only(const std::vector<std::string>& log, const std::set<std::string>& of) {
  // Standard output and standard error reach the log in no fixed order between them. Picking out
  // one stream's lines leaves an order that can be compared, and a line logged twice stays twice,
  // so a duplicate fails the comparison.
  std::vector<std::string> out;
  for (const auto& line : log)
    if (of.contains(line)) out.push_back(line);
  return out;
}

// Builds a failed reply, so that one table can hold successes and failures and compare both with
// `==`.
core::Reply error(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace

// Points TMPDIR at a folder of the test's own, so that `answers_files()` sees the files of this
// test alone and an empty list means the run cleaned up after itself.
class ProvisionTest : public ::testing::Test {
 protected:
  // The bridge status outlives a single call, as the distro test at the end relies on, so it is
  // dropped on both sides of each test to keep one test's status out of the next.
  void SetUp() override { wsl::reset_wsl_bridge(); }
  void TearDown() override { wsl::reset_wsl_bridge(); }

  // Answers files left in the temporary folder.
  std::vector<std::string> answers_files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(temp_.path()))
      if (e.path().filename().string().starts_with("orlim-setup-answers-")) names.push_back(e.path().string());
    return names;
  }
  const fs::path& temp() const { return temp_.path(); }

 private:
  TempDir temp_;
  // Built from `temp_`, so it has to stay declared after it: members are initialised in the order
  // of declaration and destroyed in reverse.
  ScopedEnv tmpdir_{"TMPDIR", temp_.path().string()};
};

TEST_F(ProvisionTest, ArgumentsAndThePrivateAnswersFile) {
  struct Case {
    const char* name;
    Json options;
    std::vector<std::string> flags;
    std::string file;
  };
  // The flags follow a fixed order, whatever the order of the option keys. The array form is
  // positional, as answers, restartServices, keepTargets, so `[{}, false, true]` yields
  // `--keep-targets` alone. In the file, object keys are sorted at every depth and é is written as
  // its two UTF-8 bytes, not as an escape.
  const std::vector<Case> cases = {
      {"answers only", {{"answers", Json::object()}}, {}, "{}"},
      {"keys in byte order, restart only",
       {{"answers", Json::parse(R"({"b":true,"a":"x"})")}, {"restartServices", true}, {"keepTargets", false}},
       {"--restart-services"},
       R"({"a":"x","b":true})"},
      {"both flags in their order, extra key ignored",
       {{"answers", Json::parse(R"({"n":{"z":1,"y":[1.5,"caf\u00e9"]}})")},
        {"keepTargets", true},
        {"restartServices", true},
        {"extra", "ignored"}},
       {"--restart-services", "--keep-targets"},
       "{\"n\":{\"y\":[1.5,\"caf\xC3\xA9\"],\"z\":1}}"},
      {"array form", Json::array({Json::object(), false, true}), {"--keep-targets"}, "{}"},
  };
  // The folder's path becomes part of a pattern, so its special characters are escaped first: `$&`
  // stands for the matched character and the backslash before it is literal, which turns `a.b`
  // into `a\.b`. The file name must then carry this process's id and a number.
  const std::regex answers_name(std::regex_replace(temp().string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                                "/orlim-setup-answers-" + std::to_string(::getpid()) + "-[0-9]+\\.json");
  for (const Case& c : cases) {
    FakeCli cli;
    cli.install_program();
    StandInBehaviour tool(cli.scratch(), "working\n{\"ok\":true}\n", "", 0);
    // The reply is a JSON string holding the text of the last output line, not the object which
    // that text would parse to.
    EXPECT_EQ(cli.invoke("orlim_provision", {{"options", c.options}}), Json("{\"ok\":true}")) << c.name;

    const Calls calls = tool.calls();
    ASSERT_EQ(calls.size(), 1u) << c.name;
    const auto& args = calls[0];
    // Four arguments are there in every case: `setup`, `--answers`, the `@` path and
    // `--report-json`. This is an ASSERT because the lines below index into them.
    ASSERT_EQ(args.size(), 4 + c.flags.size()) << c.name;
    EXPECT_EQ(args[0], "setup");
    EXPECT_EQ(args[1], "--answers");
    EXPECT_TRUE(args[2].starts_with("@") && std::regex_match(args[2].substr(1), answers_name)) << args[2];
    EXPECT_EQ(args[3], "--report-json");
    EXPECT_EQ(std::vector<std::string>(args.begin() + 4, args.end()), c.flags) << c.name;
    EXPECT_EQ(tool.answers_seen(), c.file) << c.name;
    EXPECT_EQ(tool.answers_mode(), "600\n") << c.name;
    EXPECT_EQ(answers_files(), std::vector<std::string>{}) << c.name << ": removed after the run";
  }
}

TEST_F(ProvisionTest, ExitCodesAndTheLogInOrder) {
  struct Case {
    int code;
    core::Reply expected;
  };
  // A non-zero exit turns the reply into an error even though the report line was printed. Code 69
  // has a message of its own, while the others shown name their number.
  const std::vector<Case> cases = {
      {0, Json("{\"report\":1}")},
      {69, error("orlim setup restart failed after installation")},
      {1, error("orlim setup exited 1")},
      {255, error("orlim setup exited 255")},
  };
  for (const Case& c : cases) {
    FakeCli cli;
    cli.install_program();
    StandInBehaviour tool(cli.scratch(), "step one\nstep two\n{\"report\":1}\n", "warning a\nwarning b\n", c.code);
    EXPECT_EQ(cli.invoke("orlim_provision", {{"options", {{"answers", {{"k", "v"}}}}}}), c.expected) << c.code;
    const auto log = provision_log(cli.app);
    // Three lines of standard output and two of standard error, whatever the exit code. The total
    // rules out extra lines, and the two filtered comparisons below check the order within each
    // stream.
    EXPECT_EQ(log.size(), 5u) << c.code;
    EXPECT_EQ(only(log, {"step one", "step two", "{\"report\":1}"}),
              (std::vector<std::string>{"step one", "step two", "{\"report\":1}"}))
        << c.code;
    EXPECT_EQ(only(log, {"warning a", "warning b"}), (std::vector<std::string>{"warning a", "warning b"})) << c.code;
    EXPECT_EQ(answers_files(), std::vector<std::string>{}) << c.code;
  }
}

TEST_F(ProvisionTest, OutputLinesAndTheReply) {
  struct Case {
    const char* name;
    std::string out, err;
    Json reply;
    std::vector<std::string> log;  // in order when only one stream speaks
  };
  const std::string long_line(20'000, 'x');
  // The reply is the last line of standard output that holds more than blanks, or null when there
  // is none, while the log keeps blank lines too: `report\n   \n` answers `report` and logs both.
  // A carriage return is dropped just before a line feed or at the end of the stream. The first
  // case speaks on both streams, so its expected log is written in sorted order, not in order of
  // arrival. Strings with NUL bytes are given a length, since a plain literal would stop at the
  // first NUL.
  const std::vector<Case> cases = {
      {"report, then an empty line; one error line", "report\n\n", "warn\n", "report", {"", "report", "warn"}},
      {"a blank last line does not count", "report\n   \n", "", "report", {"report", "   "}},
      {"spaces of the reply line are kept", "  padded  \n", "", "  padded  ", {"  padded  "}},
      {"nothing at all", "", "", nullptr, {}},
      {"standard error never answers", "", "only here\n", nullptr, {"only here"}},
      {"CR LF ends a line", "a\r\nb\n", "", "b", {"a", "b"}},
      {"a lone CR stays", "a\rb\n", "", "a\rb", {"a\rb"}},
      {"a last line without a line feed", "c\r", "", "c", {"c"}},
      {"two line feeds", "a\n\n", "", "a", {"a", ""}},
      {"invalid UTF-8", "x\xFFy\n", "", "x\xEF\xBF\xBDy", {"x\xEF\xBF\xBDy"}},
      {"UTF-16 is not decoded", std::string("h\0i\0\n", 5), "", std::string("h\0i\0", 4), {std::string("h\0i\0", 4)}},
      {"a long line stays whole", long_line + "\n", "", long_line, {long_line}},
  };
  for (const Case& c : cases) {
    FakeCli cli;
    cli.install_program();
    StandInBehaviour tool(cli.scratch(), c.out, c.err, 0);
    EXPECT_EQ(cli.invoke("orlim_provision", {{"options", {{"answers", Json::object()}}}}), c.reply) << c.name;
    auto log = provision_log(cli.app);
    // With both streams speaking, the order of arrival may differ from run to run, so just the set
    // of lines is compared. A single stream is left unsorted and must match in order.
    if (!c.out.empty() && !c.err.empty()) std::sort(log.begin(), log.end());
    EXPECT_EQ(log, c.log) << c.name;
  }
}

TEST_F(ProvisionTest, FailuresBeforeAndAtTheStart) {
  // The three failures build on each other: first no program file at all, then a file that cannot
  // be executed, then no resource folder. The file of the second step is still there in the third,
  // so that error comes from resolving the folder and not from a missing program.
  FakeCli cli;
  StandInBehaviour tool(cli.scratch(), "never\n", "", 0);
  const Json options = {{"options", {{"answers", Json::object()}}}};
  EXPECT_EQ(cli.invoke("orlim_provision", options), error("no bundled CLI at " + (cli.cli_dir() / "orlim").string()));

  write_file(cli.cli_dir() / "orlim", "#!/bin/sh\n");  // no execute bit
  EXPECT_EQ(cli.invoke("orlim_provision", options),
            error("could not start " + (cli.cli_dir() / "orlim").string() + ": Permission denied"));

  cli.app.resource.reset();
  EXPECT_EQ(cli.invoke("orlim_provision", options),
            error("could not resolve the app resource dir: no resource directory"));
  // Checked once for all three failures: none of them logged a line or left an answers file
  // behind.
  EXPECT_EQ(provision_log(cli.app), std::vector<std::string>{});
  EXPECT_EQ(answers_files(), std::vector<std::string>{});
}

TEST_F(ProvisionTest, RefusedOptionsStartNothing) {
  const std::string prefix = "invalid args `options` for command `orlim_provision`: ";
  // Each reason follows the same prefix, the missing `options` key included. A flag may be absent,
  // but null is refused. The array form needs exactly three elements, yet elements are read in
  // turn, so `[{}, 1]` is refused for the type of its second element before the missing third one
  // matters.
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json::object(), "command orlim_provision missing required key options"},
      {{{"options", "x"}}, "invalid type: string \"x\", expected struct ProvisionOptions"},
      {{{"options", Json::object()}}, "missing field `answers`"},
      {{{"options", {{"restartServices", true}}}}, "missing field `answers`"},
      {{{"options", {{"answers", Json::array()}}}}, "invalid type: sequence, expected a map"},
      {{{"options", {{"answers", Json::object()}, {"keepTargets", nullptr}}}},
       "invalid type: null, expected a boolean"},
      {{{"options", Json::array()}}, "invalid length 0, expected struct ProvisionOptions with 3 elements"},
      {{{"options", Json::array({Json::object(), false, false, true})}},
       "invalid length 4, expected fewer elements in array"},
      {{{"options", Json::array({Json::object(), 1})}}, "invalid type: integer `1`, expected a boolean"},
  };
  FakeCli cli;
  cli.install_program();
  StandInBehaviour tool(cli.scratch(), "", "", 0);
  for (const auto& [args, reason] : cases)
    EXPECT_EQ(cli.invoke("orlim_provision", args), error(prefix + reason)) << args.dump();
  // The program is installed and would have exited with 0, so an empty call list shows that the
  // refusal came before any start.
  EXPECT_EQ(tool.calls(), Calls{});
  EXPECT_EQ(answers_files(), std::vector<std::string>{});
}

TEST_F(ProvisionTest, ABackgroundChildHoldingTheOutputDoesNotHoldTheRun) {
  FakeCli cli;
  cli.install_program();
  // The lingering child keeps the output open for 25 s. A run that waited for the end of the
  // stream would break the 10 s bound below, so passing means the exit of the setup itself is what
  // ends the run.
  StandInBehaviour tool(cli.scratch(), "started a daemon\n{\"ok\":true}\n", "", 0, /*linger_seconds=*/25);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(cli.invoke("orlim_provision", {{"options", {{"answers", Json::object()}}}}), Json("{\"ok\":true}"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(provision_log(cli.app), (std::vector<std::string>{"started a daemon", "{\"ok\":true}"}));
  EXPECT_EQ(answers_files(), std::vector<std::string>{});
}

// One setup at a time: a second start while one runs is refused, and once
// the first has answered a setup starts again.
TEST_F(ProvisionTest, ASecondStartWhileOneRunsIsRefused) {
  FakeCli cli;
  cli.install_program();
  StandInBehaviour tool(cli.scratch(), "{\"ok\":true}\n", "", 0);
  const Json options = {{"options", {{"answers", Json::object()}}}};
  // Held in an optional so that it can be lifted in the middle of the test; the last run should
  // not be slowed.
  std::optional<ScopedEnv> hold(std::in_place, "FAKE_ORLIM_HOLD", "3");
  auto first = std::async(std::launch::async, [&] { return cli.invoke("orlim_provision", options); });
  // Waits up to 4 s (200 turns of 20 ms) for the tool to note its call. Without this the second
  // start could come first and be the one that is let in.
  for (int i = 0; i < 200 && tool.calls().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The second start comes from another app object with its own program, so the refusal shows one
  // guard for the whole process and not one per app.
  FakeCli other;
  other.install_program();
  EXPECT_EQ(other.invoke("orlim_provision", options), error("provisioning is already running"));
  // Waiting for the first reply is what makes the last start legal: it comes after the first run
  // has answered, on the same app that was just refused.
  EXPECT_EQ(first.get(), Json("{\"ok\":true}"));
  hold.reset();
  EXPECT_EQ(other.invoke("orlim_provision", options), Json("{\"ok\":true}"));
}

// The setup is a long run: ended only after a stretch with no output.
TEST_F(ProvisionTest, ASetupSilentPastItsIdleLimitIsEnded) {
  FakeCli cli;
  cli.install_program();
  StandInBehaviour tool(cli.scratch(), "working\n", "", 0);
  ScopedEnv hold("FAKE_ORLIM_HOLD", "30");
  auto settings = wsl::default_wsl_settings();
  // The tool holds for 30 s against an idle limit of 1.5 s, so an answer within 15 s can come from
  // the limit but not from the tool's own exit. The line printed before the silence must still be
  // logged.
  settings.long_run_idle = std::chrono::milliseconds(1500);
  wsl::ScopedWslSettings scoped(settings);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(cli.invoke("orlim_provision", {{"options", {{"answers", Json::object()}}}}),
            error("orlim setup printed nothing for 1.5 s and was ended"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_EQ(provision_log(cli.app), std::vector<std::string>{"working"});
}

namespace {

// A pipe that hands out prepared pieces, then fails or ends.
class ScriptedPipe : public process::OutputPipe {
 public:
  explicit ScriptedPipe(std::deque<std::expected<std::string, std::string>> pieces) : pieces_(std::move(pieces)) {}
  // Returns 0 for the end of the stream, an error for a failed read, and otherwise the number of
  // bytes copied. An empty piece would also give 0 and so look like the end; a script should not
  // contain one before its last piece.
  std::expected<std::size_t, std::string> read(char* buffer, std::size_t size) override {
    if (pieces_.empty()) return 0;
    auto piece = std::move(pieces_.front());
    pieces_.pop_front();
    if (!piece) return std::unexpected(piece.error());
    const std::size_t n = std::min(size, piece->size());
    std::copy_n(piece->data(), n, buffer);
    // What did not fit goes back to the front, so no byte is lost or reordered. With a buffer of
    // 8, `first\nunfinis` is read as `first\nun` and then `finis`.
    if (n < piece->size()) pieces_.push_front(piece->substr(n));
    return n;
  }
  void close() override { closed = true; }
  bool closed = false;

 private:
  std::deque<std::expected<std::string, std::string>> pieces_;
};

// A stream that never ends: `line` again and again until it is closed.
class EndlessPipe : public process::OutputPipe {
 public:
  explicit EndlessPipe(std::string line) : line_(std::move(line)) {}
  // Fills the whole buffer each time and keeps its position in `at_`, so a line cut by the end of
  // one read goes on in the next. Closing is the sole way to make it end.
  std::expected<std::size_t, std::string> read(char* buffer, std::size_t size) override {
    if (closed) return 0;
    for (std::size_t i = 0; i < size; ++i) buffer[i] = line_[at_++ % line_.size()];
    return size;
  }
  void close() override { closed = true; }
  // Atomic, so that `close()` may come from another thread than the one in `read()`.
  std::atomic<bool> closed = false;

 private:
  std::string line_;
  std::size_t at_ = 0;
};

}  // namespace

TEST(ProvisionOutput, AFailedReadIsToldAsTheLastLine) {
  FakeApp app;
  // The second read fails, so the unfinished `unfinis` is dropped and the third piece is never
  // asked for. The message takes the place of the last line both in the log and in `last`.
  ScriptedPipe out({"first\nunfinis", std::unexpected(std::string("Input/output error")), "never read\n"});
  std::optional<std::string> last;
  {
    // The inner braces end the log's life before the events are looked at, so lines still gathered
    // for a batch do not escape the check.
    app::SetupLog log(app);
    app::read_setup_stdout(out, last, log);
  }
  const std::string told = "board: could not read setup output: Input/output error";
  EXPECT_EQ(provision_log(app), (std::vector<std::string>{"first", told}));
  EXPECT_EQ(last, told);
  EXPECT_TRUE(out.closed);

  FakeApp err_app;
  ScriptedPipe err({"a\nb", std::string("c\n")});
  {
    app::SetupLog log(err_app);
    app::read_setup_stderr(err, log);
  }
  EXPECT_EQ(provision_log(err_app), (std::vector<std::string>{"a", "bc"})) << "a line split across reads";
}

// A line longer than the line limit is cut there and says so; one just at
// the limit (a carriage return before its line feed included) is whole, and
// the next line is whole.
TEST(ProvisionOutput, AnOverlongLineIsCutMarkedAndTheNextLineIsWhole) {
  const std::size_t line = board::core::limits::kSetupLine;
  const std::string mark(wsl::kLineCutMark);
  const std::string x(line, 'x');
  struct Case {
    std::string body;
    std::string kept;
  };
  // No body has a line feed; the piece queued after it brings one. In the second case that makes
  // CR LF, which is not part of the line, so the line is exactly at the limit. The last body is
  // one byte over, and a cut at the limit would fall between the two bytes of the é, so the kept
  // text is one byte shorter than the limit.
  const Case cases[] = {
      {x, x},
      {x + "\r", x},
      {x + "y", x + mark},
      // The carriage return kept past the limit is not the line's end.
      {x + "\rmore", x + mark},
      {x + std::string(2 * line + 5, 'z'), x + mark},
      // Never inside a character: the cut goes back to the start of the é.
      {std::string(line - 1, 'x') + "\xC3\xA9", std::string(line - 1, 'x') + mark},
  };
  for (const auto& c : cases) {
    FakeApp app;
    std::deque<std::expected<std::string, std::string>> pieces;
    // Cuts the body into reads of at most 100,000 bytes, so a longer line has to be put together,
    // and its excess skipped, across several reads.
    for (std::size_t sent = 0; sent < c.body.size(); sent += 100'000) pieces.emplace_back(c.body.substr(sent, 100'000));
    pieces.emplace_back("\nnext\nlast");
    ScriptedPipe out(std::move(pieces));
    std::optional<std::string> last;
    {
      app::SetupLog log(app);
      // An overlong line is no reason to stop: the stream is read to its end and reports `closed`,
      // not `over_limit`.
      EXPECT_EQ(app::read_setup_stdout(out, last, log), app::StreamEnd::closed);
    }
    // A long line reaches the page in pieces that each fit a batch.
    const auto lines = provision_log(app);
    // At least one piece of the long line, then `next` and `last`. The loop below joins all but
    // those two.
    ASSERT_GE(lines.size(), 3u) << c.body.size();
    std::string first;
    for (std::size_t i = 0; i + 2 < lines.size(); ++i) first += lines[i];
    // Compared as a bool, so that a failure prints the sizes and the last 30 bytes instead of two
    // very long strings.
    EXPECT_TRUE(first == c.kept) << c.body.size() << " bytes gave " << first.size() << ", ending "
                                 << first.substr(first.size() - 30);
    EXPECT_EQ(lines[lines.size() - 2], "next");
    EXPECT_EQ(last, "last");
  }
}

// Past the limit on either stream the setup is ended at once and the run
// fails with the limit's error; up to it every line arrives.
TEST(ProvisionOutput, AStreamOverTheLimitEndsTheSetup) {
  constexpr std::size_t limit = 1 << 20;
  // The endless stream is tried on each side. On standard output it has no line feed at all, on
  // standard error it has short lines, so the limit must count bytes and not finished lines.
  for (const bool on_stdout : {true, false}) {
    FakeApp app;
    EndlessPipe endless(on_stdout ? std::string(4096, 'x') : "a line\n");
    ScriptedPipe normal({std::string("fine\n")});
    std::atomic<int> ended = 0;
    std::expected<std::optional<std::string>, std::string> result;
    {
      app::SetupLog log(app);
      // The casts give both branches of the conditional one type; the two pipe classes have just
      // their base in common, and without the cast this would not compile.
      result = app::pump_setup_pipes(log, on_stdout ? static_cast<process::OutputPipe&>(endless) : normal,
                                     on_stdout ? static_cast<process::OutputPipe&>(normal) : endless, [&] { ++ended; },
                                     "/opt/orlim", limit);
    }
    EXPECT_EQ(result, std::unexpected("/opt/orlim: the program printed more than 1 MiB on one stream; the run was ended"));
    // The callback that ends the setup runs exactly once, and the other stream's line still
    // reaches the page.
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(endless.closed);
    const auto lines = provision_log(app);
    EXPECT_EQ(only(lines, {"fine"}), std::vector<std::string>{"fine"});
  }
  // Exactly at the limit the run goes on.
  FakeApp app;
  // `limit - 3` bytes, a line feed and `ok` add up to exactly the limit, which is still allowed.
  // One byte more would call the callback and fail the test.
  ScriptedPipe out({std::string(limit - 3, 'y') + "\nok"});
  ScriptedPipe err({});
  app::SetupLog log(app);
  auto result = app::pump_setup_pipes(log, out, err, [] { FAIL() << "ended"; }, "/opt/orlim", limit);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "ok");
}

// Lines that come quickly go to the page together, in their order.
TEST(ProvisionOutput, LinesAreSentInBatchesInOrder) {
  FakeApp app;
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; i < 20'000; ++i) {
    expected.push_back("line " + std::to_string(i));
    text += expected.back() + "\n";
  }
  ScriptedPipe out({text});
  std::optional<std::string> last;
  {
    app::SetupLog log(app);
    app::read_setup_stdout(out, last, log);
  }
  EXPECT_EQ(provision_log(app), expected);
  // The lines come to 248,890 bytes as JSON, quotes and commas included. Fewer than ten events for
  // 20,000 lines shows that they are not sent one by one.
  EXPECT_LT(provision_batches(app), 10u);
}

// Each line costs at least its JSON framing: a stream of empty lines comes in
// batches no larger than any other.
TEST(ProvisionOutput, BlankLinesFillABatchByTheirFraming) {
  FakeApp app;
  constexpr std::size_t kLines = 60'000;
  // An empty line still costs three bytes, two quotes and a comma, so 60,000 of them make about
  // 180,000 bytes. Counted by their text alone they would cost nothing and all land in one batch.
  ScriptedPipe out({std::string(kLines, '\n')});
  std::optional<std::string> last;
  {
    app::SetupLog log(app);
    app::read_setup_stdout(out, last, log);
  }
  EXPECT_EQ(provision_log(app).size(), kLines);
  EXPECT_GE(provision_batches(app), 3u);
  for (const auto& [event, payload] : app.events())
    EXPECT_LE(payload.dump().size(), app::kSetupLogBatchBytes) << payload.size() << " lines in one batch";
}

// Whatever its lines, a batch's JSON stays within the batch limit: a line
// too long for one goes in pieces, never split inside a character.
TEST(ProvisionOutput, ABatchStaysWithinItsLimitWhateverItsLines) {
  // Lines of two to three batches, by their bytes or by their escapes.
  const std::size_t size = 2 * wsl::kLogBatchBytes + 100;
  const std::string cases[] = {
      std::string(size, 'x'),
      std::string(size / 2, '"'),
      std::string(size / 6, '\x01'),
      [&] {
        // One round has characters of one, two, three and four bytes and a tab, 11 bytes in all
        // and 12 in JSON, so the places where a batch fills up fall at varying points in a
        // character.
        std::string s;
        while (s.size() < size) s += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\t";
        return s;
      }(),
  };
  for (const auto& text : cases) {
    FakeApp app;
    ScriptedPipe out({"short\n" + text + "\nafter\n"});
    std::optional<std::string> last;
    {
      app::SetupLog log(app);
      app::read_setup_stdout(out, last, log);
    }
    std::string joined;
    for (const auto& [event, payload] : app.events()) {
      EXPECT_LE(payload.dump().size(), app::kSetupLogBatchBytes);
      for (const auto& piece : payload) {
        EXPECT_TRUE(core::is_valid_utf8(piece.get<std::string>()));
        // Each piece is closed with a bar, which none of the texts contains, so the borders
        // between pieces stay visible.
        joined += piece.get<std::string>() + "|";
      }
    }
    EXPECT_EQ(joined.substr(0, 6), "short|");
    // Takes off `short|` in front and `after|` at the end, six bytes each, then removes the
    // remaining bars: `short|xx|xx|after|` leaves `xxxx`, which must equal the text sent.
    std::string rejoined = joined.substr(6, joined.size() - 6 - std::string("after|").size());
    std::erase(rejoined, '|');
    EXPECT_TRUE(rejoined == text) << text.size() << " bytes came back as " << rejoined.size();
    EXPECT_TRUE(joined.ends_with("|after|"));
  }
}

TEST(ProvisionOutput, ALineCostsWhatItsJsonCarries) {
  // The second number counts the quotes but not the comma. `a"b\c` has five characters, two of
  // them escaped, which makes 7, and 9 with the quotes.
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 2}, {"abc", 5}, {"a\"b\\c", 9}, {"\t", 4}, {std::string("\x01", 1), 8}, {"\xC3\xA9", 4}};
  for (const auto& [line, json] : cases) {
    EXPECT_EQ(app::json_line_bytes(line), json + 1) << line;  // and the comma after it
    // Checks the table itself against the JSON writer, so the expected numbers cannot drift from
    // what is really sent.
    EXPECT_EQ(Json(line).dump().size(), json) << line;
  }
}

// The read that crosses the limit still delivers the lines that end within
// the limit; the unfinished one is dropped.
TEST(ProvisionOutput, TheReadThatCrossesTheLimitDeliversItsCompleteLines) {
  constexpr std::size_t limit = 1000;
  FakeApp app;
  // The head takes 980 bytes and its line feed one, and `within` with its own ends at 988. The
  // limit of 1000 therefore falls inside the third line, which is dropped with everything after
  // it.
  const std::string head(limit - 20, 'h');
  ScriptedPipe out({head + "\nwithin\nunfini" + std::string(100, 'x') + "\nafter\n"});
  std::optional<std::string> last;
  {
    app::SetupLog log(app);
    EXPECT_EQ(app::read_setup_stdout(out, last, log, limit), app::StreamEnd::over_limit);
  }
  EXPECT_EQ(provision_log(app), (std::vector<std::string>{head, "within"}));
  EXPECT_EQ(last, "within");
}

TEST(ProvisionOutput, AFailedRemovalOfTheAnswersFileIsPrinted) {
  TempDir dir;
  testing::internal::CaptureStderr();
  // A file that is already gone counts as removed, so nothing is printed.
  app::remove_setup_answers(dir.path() / "already-gone.json");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  const fs::path busy = dir.path() / "not-a-file.json";
  // Writing a file below `busy` makes it a folder with content, which a plain file removal cannot
  // delete.
  write_file(busy / "inside", "x");
  testing::internal::CaptureStderr();
  app::remove_setup_answers(busy);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(printed.starts_with("board: could not remove the setup answers file " + busy.string() + ": "))
      << printed;
  EXPECT_TRUE(printed.ends_with("\n"));
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
}

TEST_F(ProvisionTest, InsideTheDistroWithTheStatusReset) {
  FakeCli cli;
  // The question a status probe puts to the distro. Counting it among the recorded calls tells how
  // often the status was really asked for rather than taken from the kept one.
  const std::vector<std::string> home_query = {"-d", "Ubuntu", "-e", "sh", "-lc",
                                               "echo \"${ORLIM_HOME:-$HOME/.orlim}\""};
  const fs::path tool = cli.cli_dir() / "orlim";
  // The tool's own `wslpath` call also fits the prefix rule after it, so its exact rule stands
  // first. With `false` the tool still translates and just the answers file fails.
  auto scenario = [&](bool translate_answers) {
    return rules(
        {rule(home_query, {{"stdout", utf8("/home/me/.orlim\n")}}),
         rule({"-d", "Ubuntu", "-e", "wslpath", "-u", tool.string()}, {{"stdout", utf8("/mnt/r/orlim\n")}}),
         translate_answers
             ? prefix_rule({"-d", "Ubuntu", "-e", "wslpath", "-u"}, {{"stdout", utf8("/mnt/t/answers.json\n")}})
             : prefix_rule({"-d", "Ubuntu", "-e", "wslpath", "-u"}, {{"stderr", utf8("no such path\n")}, {"code", 1}}),
         prefix_rule({"-d", "Ubuntu", "-e", "/mnt/r/orlim", "setup"},
                     {{"stdout", utf8("inside\n{\"ok\":1}\n")}, {"stderr", utf8("careful\n")}})});
  };
  FakeWsl wsl(scenario(true));
  wsl::ScopedWslSettings windows(fake_windows(wsl, {{"ORLIM_WSL_DISTRO", "Ubuntu"}}));
  // Probes, then returns the total so far. The number stays the same while a status is kept and
  // grows by one after it was forgotten.
  auto probes = [&] {
    wsl::probe_wsl_bridge();
    auto calls = wsl.calls();
    return std::count(calls.begin(), calls.end(), home_query);
  };
  const Json options = {{"options", {{"answers", Json::object()}, {"restartServices", true}}}};

  ASSERT_EQ(probes(), 1);
  EXPECT_EQ(cli.invoke("orlim_provision", options), error("no bundled CLI at " + tool.string()));
  EXPECT_EQ(probes(), 1) << "no answers file was written: the kept status stays";

  cli.install_program();
  EXPECT_EQ(cli.invoke("orlim_provision", options), Json("{\"ok\":1}"));
  const Calls calls = wsl.calls();
  EXPECT_EQ(calls.back(), (std::vector<std::string>{"-d", "Ubuntu", "-e", "/mnt/r/orlim", "setup", "--answers",
                                                    "@/mnt/t/answers.json", "--report-json", "--restart-services"}));
  // The call just before the setup is the translation of the answers file. It carries the path on
  // this side, while the setup above gets the distro's path.
  const auto& translated = calls[calls.size() - 2];
  ASSERT_EQ(translated.size(), 6u);
  EXPECT_TRUE(translated[5].starts_with((temp() / "orlim-setup-answers-").string())) << translated[5];
  auto log = provision_log(cli.app);
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (std::vector<std::string>{"careful", "inside", "{\"ok\":1}"}));
  EXPECT_EQ(probes(), 2) << "the run forgot the kept status";

  // Recorded calls carry over to the new scenario, so the count goes on from 2 to 3.
  wsl.set_scenario(scenario(false));
  auto failed = cli.invoke("orlim_provision", options);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("could not translate the setup answers file for the \"Ubuntu\" distro: "))
      << failed.error();
  EXPECT_EQ(probes(), 3) << "a failed translation forgets the status too";
  EXPECT_EQ(answers_files(), std::vector<std::string>{});
}
