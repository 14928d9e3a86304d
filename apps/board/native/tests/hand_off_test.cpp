/*
 * Checks that work handed to a worker ends in one reply to the caller, whether it returns,
 * refuses, throws or passes on a blocking job that fails. Work yields either a finished reply or a
 * job; a failed job goes through a join answer that turns the failure into a reply. The last test
 * makes thread creation fail to cover the case where a job never starts.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

#include "core/fatal.hpp"
#include "shell/hand_off.hpp"
#include "support/fake_app.hpp"

namespace board::shell {
namespace {

// Sends the work through answer_on_worker under a fixed command name, which reappears in the
// expected texts, and returns the reply the call got.
core::Reply on_worker(std::function<Prepared()> work, JoinAnswer join_answer = join_error_answer,
                Runtime& runtime = Runtime::global()) {
  return test::call_and_wait(
      [&](core::Invocation call) { answer_on_worker(runtime, call.reply, call.command, work, join_answer); },
      "plugin:x|y");
}

// Whatever the work does, the call gets one answer and the process goes on.
TEST(HandOff, EveryEndOfTheWorkAnswersTheCall) {
  // The hook is shared by the whole process, so the old one is kept and put back at the end. The
  // empty one stands in while the jobs below call fatal on purpose.
  auto previous = core::set_fatal_hook([](const core::FatalInfo&) {});
  // Where the failure happens decides its wording: thrown by the work itself it is prefixed with
  // the command name, thrown inside the job it reads as a panicked task.
  const struct {
    const char* what;
    std::function<Prepared()> work;
    std::string answer;
  } cases[] = {
      {"an answer", [] { return Prepared(core::Reply(Json(1))); }, "ok: 1"},
      {"a refusal", [] { return Prepared(core::Reply(std::unexpected("refused"))); }, "refused"},
      {"a throw", []() -> Prepared { throw std::runtime_error("boom"); }, "plugin:x|y failed: boom"},
      {"a throw of a non-exception", []() -> Prepared { throw 7; }, "plugin:x|y failed: unknown error"},
      {"a job", [] { return Prepared(BlockingJob([] { return core::Reply(Json("done")); })); }, "ok: \"done\""},
      {"a job that fails", [] { return Prepared(BlockingJob([]() -> core::Reply { core::fatal("boom"); })); },
       "task panicked with message \"boom\""},
      {"a job that throws", [] { return Prepared(BlockingJob([]() -> core::Reply { throw std::runtime_error("x"); })); },
       "task panicked with message \"x\""},
  };
  for (const auto& c : cases) EXPECT_EQ(test::error_of(on_worker(c.work)), c.answer) << c.what;
  // A join answer may turn a failed job into a success. The description already contains quotes,
  // so they show up escaped once the text is printed as a JSON string.
  EXPECT_EQ(test::error_of(on_worker([] { return Prepared(BlockingJob([]() -> core::Reply { core::fatal("boom"); })); },
                                     [](const JoinError& e) { return core::Reply(Json("joined: " + e.description)); })),
            "ok: \"joined: task panicked with message \\\"boom\\\"\"");
  core::set_fatal_hook(previous);
}

TEST(HandOff, AJobNoThreadCouldBeStartedForAnswersItsJoinFailure) {
  // The last argument is what starts threads, and here it throws each time it is asked.
  Runtime starved{1, 0, 4, [](std::function<void()>) {
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                  }};
  const auto job = [] { return Prepared(BlockingJob([] { return core::Reply(Json(1)); })); };
  // Only the beginning is compared, because the rest is the system's own error text and varies by
  // platform.
  EXPECT_TRUE(test::error_of(on_worker(job, join_error_answer, starved)).starts_with("could not start a thread: "));
  // The same failure without the preparing step, so answer_blocking must report it by itself.
  auto direct = test::call_and_wait(
      [&](core::Invocation call) { answer_blocking(starved, call.reply, [] { return core::Reply(Json(1)); }); }, "c");
  EXPECT_TRUE(test::error_of(direct).starts_with("could not start a thread: ")) << test::error_of(direct);
}

}  // namespace
}  // namespace board::shell
