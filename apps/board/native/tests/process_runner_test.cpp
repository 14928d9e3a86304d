#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "process/runner.hpp"
#include "support/fake_app.hpp"

using namespace board::process;
namespace limits = board::core::limits;

namespace {

Spec shell_line(const std::string& line, std::size_t limit = core::limits::kProgramOutput) {
  Spec spec{"/bin/sh", {"-c", line}};
  spec.output_limit = limit;
  return spec;
}

// A run that prints past the limit on either stream ends with the limit's
// error, and soon: the program is killed instead of being read to its end.
TEST(ProgramOutputLimit, EndsTheRunPastTheLimitOnEitherStream) {
  constexpr std::size_t kLimit = 256 * 1024;
  const char* endless[] = {
      "yes stdout",
      "yes stderr >&2",
      "yes background & wait",  // a child of the program that keeps the pipe open
  };
  for (const char* line : endless) {
    const auto start = std::chrono::steady_clock::now();
    auto run = run_program(shell_line(line, kLimit));
    ASSERT_FALSE(run) << line;
    EXPECT_EQ(run.error(), "/bin/sh: the program printed more than 256 KiB on one stream; the run was ended") << line;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << line;
  }
}

TEST(ProgramOutputLimit, OutputUpToTheLimitIsKept) {
  constexpr std::size_t kLimit = 256 * 1024;
  auto run = run_program(shell_line("head -c 262144 /dev/zero; head -c 262144 /dev/zero >&2", kLimit));
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->end.code, 0);
  EXPECT_EQ(run->out.size(), kLimit);  // each stream has its own limit
  EXPECT_EQ(run->err.size(), kLimit);
}

// The board's own limit: a 200 MB print ends at 64 MiB with a text that says so.
TEST(ProgramOutputLimit, TheStandardLimitStopsAHugePrint) {
  auto run = run_program(shell_line("head -c 200000000 /dev/zero"));
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), "/bin/sh: the program printed more than 64 MiB on one stream; the run was ended");
  auto streamed = stream_program(shell_line("head -c 200000000 /dev/zero"), {[](Stream, std::string_view) {}});
  ASSERT_FALSE(streamed);  // the end it reports is the limit's, not an exit
  EXPECT_EQ(streamed.error(), "/bin/sh: the program printed more than 64 MiB on one stream; the run was ended");
}

}  // namespace

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

Spec limited(const std::string& line, milliseconds limit) {
  Spec spec = shell_line(line);
  spec.time_limit = answer_limit(limit);
  return spec;
}

// Whether the process is gone: absent, or a zombie waiting for whoever adopted it.
bool ended_now(const std::string& pid_text) {
  std::ifstream stat("/proc/" + pid_text + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

// A killed process takes a moment to go.
bool ended(const std::string& pid_text) {
  for (int i = 0; i < 40 && !ended_now(pid_text); ++i) std::this_thread::sleep_for(milliseconds(50));
  return ended_now(pid_text);
}

std::string first_line(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  return text;
}

// A program that does not answer within its limit is ended, with what it
// started, and soon after the limit; what it printed before is kept.
TEST(ProgramTimeLimit, EndsAHungProgramAndWhatItStarted) {
  board::test::TempDir dir;
  const std::string started = (dir.path() / "child").string();
  struct Case {
    const char* name;
    std::string line;
    std::string out;
    bool child;
  };
  const Case cases[] = {
      {"sleeps", "exec sleep 1000", "", false},
      {"prints half a report, then sleeps", "printf '{\"jobs\":[{\"id\":'; exec sleep 1000", "{\"jobs\":[{\"id\":", false},
      {"ignores the request to end", "trap '' TERM; echo begun; while :; do sleep 1; done", "begun\n", false},
      {"starts a child that holds the pipes", "sleep 1000 & echo $! > '" + started + "'; wait", "", true},
      {"starts a child that holds the pipes and ignores the request to end",
       "(trap '' TERM; while :; do sleep 1; done) & echo $! > '" + started + "'; wait", "", true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(started);
    const auto start = Clock::now();
    auto run = run_program(limited(c.line, milliseconds(500)));
    const auto took = Clock::now() - start;
    ASSERT_TRUE(run) << c.name << ": " << run.error();
    EXPECT_EQ(run->end.limited, Limited::timed_out) << c.name;
    EXPECT_FALSE(run->end.code) << c.name;
    EXPECT_FALSE(run->end.signal) << c.name;
    EXPECT_EQ(run->out, c.out) << c.name;
    EXPECT_GE(took, milliseconds(500)) << c.name;
    EXPECT_LT(took, milliseconds(500) + core::limits::kProgramEndGrace + std::chrono::seconds(3)) << c.name;
    if (c.child) {
      const std::string pid = first_line(started);
      ASSERT_FALSE(pid.empty()) << c.name;
      EXPECT_TRUE(ended(pid)) << c.name << ": the child " << pid << " still runs";
    }
  }
}

// A program that answers in time keeps its exit and output; one that exits
// but leaves a child holding the pipes answers once the output grace is
// over, and that child (which the run did not time out) is left running.
TEST(ProgramTimeLimit, AProgramThatAnswersInTimeIsNotEnded) {
  auto quick = run_program(limited("echo report; exit 3", std::chrono::seconds(20)));
  ASSERT_TRUE(quick) << quick.error();
  EXPECT_EQ(quick->end.limited, Limited::no);
  EXPECT_EQ(quick->end.code, 3);
  EXPECT_EQ(quick->out, "report\n");

  board::test::TempDir dir;
  const std::string started = (dir.path() / "child").string();
  const auto start = Clock::now();
  auto held = run_program(limited("sleep 1000 & echo $! > '" + started + "'; echo done", std::chrono::seconds(20)));
  const auto took = Clock::now() - start;
  ASSERT_TRUE(held) << held.error();
  EXPECT_EQ(held->end.limited, Limited::no);
  EXPECT_EQ(held->end.code, 0);
  EXPECT_EQ(held->out, "done\n");
  EXPECT_LT(took, core::limits::kProgramOutputGrace + std::chrono::seconds(3));
  const std::string pid = first_line(started);
  ASSERT_FALSE(pid.empty());
  EXPECT_FALSE(ended_now(pid));
  ::kill(std::stoi(pid), SIGKILL);
}

// A run asked for longer ago than its limit (it waited for a thread) is
// answered as timed out without starting the program.
TEST(ProgramTimeLimit, ARunPastItsDeadlineBeforeItStartsNeverRuns) {
  board::test::TempDir dir;
  const auto marker = dir.path() / "ran";
  Spec spec = shell_line("touch '" + marker.string() + "'");
  spec.time_limit = answer_limit(milliseconds(30'000));
  spec.time_limit->at = Clock::now() - milliseconds(1);
  auto run = run_program(spec);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->end.limited, Limited::timed_out);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// The three kinds of limit: an answer is ended at its limit (above); a long
// run only once it has printed nothing for its idle limit, or at its ceiling;
// a launch is let go at its hand-over and never ended. `alive` names a file
// holding a pid that must still run after the answer (the launched program).
TEST(ProgramLimitKinds, EachKindEndsOnlyWhatItShould) {
  board::test::TempDir dir;
  const std::string pid_file = (dir.path() / "pid").string();
  const std::string later = (dir.path() / "later").string();
  struct Case {
    const char* name;
    std::string line;
    TimeLimit limit;
    Limited limited;
    std::optional<int> code;
    milliseconds at_least, below;  // when the answer comes
    bool still_runs = false;       // what pid_file names runs on after the answer
  };
  const milliseconds idle(1500);
  const Case cases[] = {
      {"a long run that prints every 300 ms, past its idle limit twice over",
       "for i in 1 2 3 4 5 6 7 8 9 10; do echo step $i; sleep 0.3; done", long_run_limit(idle, std::chrono::minutes(1)),
       Limited::no, 0, milliseconds(2900), milliseconds(9000)},
      {"a long run silent past its idle limit", "echo Downloading; exec sleep 1000",
       long_run_limit(idle, std::chrono::minutes(1)), Limited::went_idle, std::nullopt, idle, idle + milliseconds(6000)},
      {"a long run that prints for ever, at its ceiling", "while :; do echo tick; sleep 0.2; done",
       long_run_limit(idle, milliseconds(2500)), Limited::timed_out, std::nullopt, milliseconds(2500),
       milliseconds(8500)},
      {"a launch that stays in the foreground past its hand-over",
       "echo $$ > '" + pid_file + "'; echo opened; sleep 3; touch '" + later + "'", launch_limit(milliseconds(500)),
       Limited::handed_over, std::nullopt, milliseconds(500), milliseconds(4000), true},
      {"a launch that exits within its hand-over", "echo opened; exit 3", launch_limit(std::chrono::seconds(20)),
       Limited::no, 3, milliseconds(0), milliseconds(5000)},
      {"a launcher whose window holds its pipes", "sleep 1000 & echo $! > '" + pid_file + "'; echo opened",
       launch_limit(std::chrono::seconds(20)), Limited::no, 0, milliseconds(0),
       limits::kProgramOutputGrace - milliseconds(500), true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(pid_file);
    Spec spec = shell_line(c.line);
    spec.time_limit = c.limit;
    const auto start = Clock::now();
    spec.time_limit->at = start + c.limit.limit;  // the table was made before the earlier cases ran
    auto run = run_program(spec);
    const auto took = Clock::now() - start;
    ASSERT_TRUE(run) << c.name << ": " << run.error();
    EXPECT_EQ(run->end.limited, c.limited) << c.name;
    EXPECT_EQ(run->end.code, c.code) << c.name;
    EXPECT_GE(took, c.at_least) << c.name;
    EXPECT_LT(took, c.below) << c.name;
    if (c.limit.kind == TimeLimit::Kind::launch) {
      EXPECT_TRUE(run->out.starts_with("opened")) << c.name;
    }
    if (!c.still_runs) continue;
    const std::string pid = first_line(pid_file);
    ASSERT_FALSE(pid.empty()) << c.name;
    EXPECT_FALSE(ended_now(pid)) << c.name << ": the board ended what it launched";
    if (c.limited != Limited::handed_over) {
      ::kill(std::stoi(pid), SIGKILL);
      continue;
    }
    // Never ended: it finishes its work, and then it is reaped, not left a zombie.
    for (int i = 0; i < 100 && !std::filesystem::exists(later); ++i) std::this_thread::sleep_for(milliseconds(100));
    EXPECT_TRUE(std::filesystem::exists(later)) << c.name;
    bool reaped = false;
    for (int i = 0; i < 100 && !reaped; ++i, std::this_thread::sleep_for(milliseconds(50)))
      reaped = !std::filesystem::exists("/proc/" + pid);
    EXPECT_TRUE(reaped) << c.name << ": " << pid << " was not reaped";
  }
}

// A program that closes its streams but goes on running still meets its
// limit; one that prints to the null device is waited for like any other.
TEST(ProgramLimitKinds, ARunWithoutOpenStreamsStillMeetsItsLimit) {
  for (bool discard : {false, true}) {
    Spec spec = shell_line(discard ? "exec sleep 1000" : "exec >/dev/null 2>&1; exec sleep 1000");
    spec.discard_output = discard;
    spec.time_limit = answer_limit(milliseconds(400));
    const auto start = Clock::now();
    auto run = run_program(spec);
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->end.limited, Limited::timed_out) << discard;
    EXPECT_LT(Clock::now() - start, milliseconds(400) + limits::kProgramEndGrace + std::chrono::seconds(3)) << discard;
  }
  Spec quiet = shell_line("echo lost; exit 5");
  quiet.discard_output = true;
  quiet.time_limit = answer_limit(std::chrono::seconds(20));
  auto run = run_program(quiet);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->end.code, 5);
  EXPECT_EQ(run->out, "");
}

}  // namespace
