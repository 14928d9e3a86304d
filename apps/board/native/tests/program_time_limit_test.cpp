// The shell plug-in's program runs under their time limit: the page's, the
// board's ceiling, and the deadline of a run that waits for a thread.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "core/input_limits.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/router.hpp"
#include "shell/runtime.hpp"
#include "support/fake_app.hpp"

using namespace board;
using namespace board::core;
using namespace board::shell;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

struct ShellTimeLimit : ::testing::Test {
  ShellTimeLimit() : app(home.path()), router(GrantTable::standard()) {
    router.add_plugin(make_shell_plugin("/nonexistent-source-root"));
    const auto bin = home.path() / ".orlim" / "bin";
    std::filesystem::create_directories(bin);
    program(bin / "foreman", "printf '{\"services\":'; exec sleep 1000");
    program(bin / "dispatch", "touch \"$0.ran\"; echo '{}'");
  }
  static void program(const std::filesystem::path& file, const std::string& body) {
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }
  Reply execute(const std::string& name, Json options) {
    return test::call_and_wait([&](Invocation inv) { router.dispatch(std::move(inv), app); }, "plugin:shell|execute",
                               {{"program", name}, {"args", {"check"}}, {"options", std::move(options)}});
  }
  test::TempDir home;
  test::FakeApp app;
  Router router;
};

TEST_F(ShellTimeLimit, AHungProgramAnswersAtItsLimitWithWhatItPrinted) {
  const struct {
    Json options;
    long long held_to;
  } cases[] = {
      {{{"timeoutMs", 400}}, 400},
      // A test build shortens every limit (the end-to-end tests of hung programs).
      {{{"timeoutMs", 30'000}}, 300},
  };
  for (const auto& c : cases) {
    std::optional<test::ScopedEnv> cap;
    if (c.held_to == 300) cap.emplace("ORLIM_BOARD_TEST_PROGRAM_TIME_LIMIT_MS", "300");
    const auto start = Clock::now();
    auto reply = execute("orlim-foreman", c.options);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["code"], nullptr);
    EXPECT_EQ((*reply)["stdout"], "{\"services\":");
    EXPECT_EQ((*reply)["timedOutAfterMs"], c.held_to);
    EXPECT_LT(Clock::now() - start, milliseconds(c.held_to) + core::limits::kProgramEndGrace + std::chrono::seconds(2));
  }
  auto refused = execute("orlim-foreman", {{"timeoutMs", "soon"}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("options.timeoutMs"), std::string::npos) << refused.error();
}

TEST_F(ShellTimeLimit, AProgramThatAnswersSaysNothingOfALimit) {
  auto reply = execute("orlim-dispatch", {{"timeoutMs", 20'000}});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ((*reply)["code"], 0);
  EXPECT_FALSE(reply->contains("timedOutAfterMs"));
}

// A terminal launch is waited for until its hand-over limit only: one that
// stays in the foreground answers `handedOverAfterMs` at once and keeps
// running; one that exits within it answers as any run. Other kinds are refused.
TEST_F(ShellTimeLimit, ALaunchStillRunningAtItsHandOverIsLetGoNotEnded) {
  const auto path_dir = home.path() / "path";
  std::filesystem::create_directories(path_dir);
  const auto marker = home.path() / "terminal-still-ran";
  program(path_dir / "x-terminal-emulator",
          "[ \"$TERMINAL_EXITS\" = 1 ] && { echo opened; exit 3; }\n"
          "echo opened; sleep 1.5; touch '" + marker.string() + "'");
  test::ScopedEnv path("PATH", path_dir.string() + ":/usr/bin:/bin");
  auto launch = [&](Json options) {
    return test::call_and_wait([&](Invocation inv) { router.dispatch(std::move(inv), app); }, "plugin:shell|execute",
                               {{"program", "x-terminal-emulator"},
                                {"args", {"-e", "tmux", "attach-session", "-t", "job-1"}},
                                {"options", std::move(options)}});
  };
  const auto start = Clock::now();
  auto handed = launch({{"kind", "launch"}, {"timeoutMs", 400}});
  ASSERT_TRUE(handed) << handed.error();
  EXPECT_LT(Clock::now() - start, milliseconds(1400));
  EXPECT_EQ((*handed)["code"], nullptr);
  EXPECT_EQ((*handed)["signal"], nullptr);
  EXPECT_EQ((*handed)["stdout"], "opened\n");
  EXPECT_EQ((*handed)["handedOverAfterMs"], 400);
  EXPECT_FALSE(handed->contains("timedOutAfterMs"));
  for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i) std::this_thread::sleep_for(milliseconds(50));
  EXPECT_TRUE(std::filesystem::exists(marker)) << "the handed-over terminal was ended";

  test::ScopedEnv exits("TERMINAL_EXITS", "1");
  auto quick = launch({{"kind", "launch"}, {"timeoutMs", 5'000}});
  ASSERT_TRUE(quick) << quick.error();
  EXPECT_EQ((*quick)["code"], 3);
  EXPECT_EQ((*quick)["stdout"], "opened\n");
  EXPECT_FALSE(quick->contains("handedOverAfterMs"));

  auto refused = launch({{"kind", "detach"}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("options.kind"), std::string::npos) << refused.error();
}

// With every thread of the blocking pool held by a hung run, a run queued
// behind it past its own deadline answers as timed out once a thread is
// free, without starting the program.
TEST_F(ShellTimeLimit, ARunWaitingForAThreadPastItsDeadlineIsNeverStarted) {
  Runtime one_thread(1, 1, 1);
  app.runtime_override = &one_thread;
  auto hung = std::async(std::launch::async, [&] { return execute("orlim-foreman", {{"timeoutMs", 800}}); });
  std::this_thread::sleep_for(milliseconds(100));
  auto queued = std::async(std::launch::async, [&] { return execute("orlim-dispatch", {{"timeoutMs", 300}}); });
  auto late = queued.get();
  ASSERT_TRUE(late) << late.error();
  EXPECT_EQ((*late)["timedOutAfterMs"], 300);
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".orlim" / "bin" / "dispatch.ran"));
  auto first = hung.get();
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ((*first)["timedOutAfterMs"], 800);
}

}  // namespace
