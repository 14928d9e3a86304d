// A watched run: its end and its streams, and a background child that keeps
// the pipes open after the program itself has exited.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "process/watched_run.hpp"

using namespace board::process;
using namespace std::chrono_literals;

namespace {

// The thread maker handed to start_watched_run: whatever body it is given runs on an ordinary
// std::thread.
std::thread plain_thread(std::function<void()> body) { return std::thread(std::move(body)); }

Spec shell_line(const std::string& line) { return Spec{"/bin/sh", {"-c", line}}; }

// Reads a stream to its end, then closes it.
std::string read_all(OutputPipe& pipe) {
  std::string text;
  char buffer[256];
  for (;;) {
    auto got = pipe.read(buffer, sizeof buffer);
    // A failed read and the end of the stream (0 bytes) both stop the loop, so the caller gets
    // what came before and cannot tell the two apart.
    if (!got || *got == 0) break;
    text.append(buffer, *got);
  }
  pipe.close();
  return text;
}

struct Ended {
  std::string out, err;
  std::expected<Exit, std::string> end;
  std::chrono::steady_clock::duration took;
};

Ended run_to_end(const std::string& line, std::chrono::milliseconds grace) {
  const auto start = std::chrono::steady_clock::now();
  auto run = start_watched_run(shell_line(line), grace, plain_thread);
  // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is recorded here
  // and the next line returns by hand.
  EXPECT_TRUE(run) << run.error();
  if (!run) return {"", "", std::unexpected(run.error()), {}};
  std::string err;
  // Both streams are drained at once: a program blocked on a full stderr pipe would never close
  // stdout, and the read below would not end.
  std::thread err_reader([&] { err = read_all((*run)->err()); });
  std::string out = read_all((*run)->out());
  // err belongs to the reader thread until this join.
  err_reader.join();
  auto end = (*run)->wait();
  return {out, err, end, std::chrono::steady_clock::now() - start};
}

TEST(WatchedRun, ReadsBothStreamsAndTheExitCode) {
  struct Case {
    const char* line;
    std::int32_t code;
  };
  // In the last case the shell signals itself: SIGTERM is 15, so the code is 143.
  for (const Case& c : {Case{"echo out; echo err >&2; exit 0", 0}, Case{"echo out; echo err >&2; exit 3", 3},
                        Case{"echo out; echo err >&2; kill -TERM $$", 128 + 15}}) {
    auto ended = run_to_end(c.line, 2000ms);
    EXPECT_EQ(ended.out, "out\n") << c.line;
    EXPECT_EQ(ended.err, "err\n") << c.line;
    ASSERT_TRUE(ended.end) << ended.end.error();
    EXPECT_EQ(ended.end->code, c.code) << c.line;
  }
}

// Without the watcher the reads would last as long as the background child.
TEST(WatchedRun, ABackgroundChildHoldingThePipesEndsTheReadsAfterTheGrace) {
  // The sleep inherits both pipes while the shell exits at once. The 10 s bound below sits between
  // the 200 ms grace and the child's 20 s.
  auto ended = run_to_end("sleep 20 & echo started; echo note >&2", 200ms);
  EXPECT_EQ(ended.out, "started\n");
  EXPECT_EQ(ended.err, "note\n");
  ASSERT_TRUE(ended.end) << ended.end.error();
  EXPECT_EQ(ended.end->code, 0);
  EXPECT_LT(ended.took, 10s);
}

TEST(WatchedRun, EndRunStopsTheProgramAndIsHarmlessOnceItHasExited) {
  // exec puts sleep in the shell's own process, so no separate child is left holding the pipes.
  auto run = start_watched_run(shell_line("echo ready; exec sleep 30"), 2000ms, plain_thread);
  ASSERT_TRUE(run) << run.error();
  char buffer[16];
  auto got = (*run)->out().read(buffer, sizeof buffer);
  // Output proves the program is running before it is ended. "ready\n" is 6 bytes and fits the
  // buffer.
  ASSERT_TRUE(got && *got > 0);
  (*run)->end_run();
  EXPECT_EQ(read_all((*run)->out()), "");
  EXPECT_EQ(read_all((*run)->err()), "");
  auto end = (*run)->wait();
  ASSERT_TRUE(end) << end.error();
  // SIGKILL is 9, so the code is 137.
  EXPECT_EQ(end->code, 128 + 9);
  (*run)->end_run();  // the pid is reaped: nothing is signalled
}

TEST(WatchedRun, AProgramThatCannotStartIsTheSystemsText) {
  auto run = start_watched_run(Spec{"/nonexistent/orlim-no-such-program", {}}, 2000ms, plain_thread);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), "No such file or directory");
}

}  // namespace
