#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "process/runner.hpp"

using namespace board::process;
namespace limits = board::limits;

namespace {

Spec shell_line(const std::string& line, std::size_t limit = limits::kProgramOutput) {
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
