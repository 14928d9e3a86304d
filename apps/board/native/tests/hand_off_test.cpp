#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

#include "core/fatal.hpp"
#include "shell/hand_off.hpp"
#include "support/fake_app.hpp"

namespace board::shell {
namespace {

Reply on_worker(std::function<Prepared()> work, JoinAnswer join_answer = join_error_answer,
                Runtime& runtime = Runtime::global()) {
  return test::call_and_wait(
      [&](Invocation call) { answer_on_worker(runtime, call.reply, call.command, work, join_answer); },
      "plugin:x|y");
}

// Whatever the work does, the call gets one answer and the process goes on.
TEST(HandOff, EveryEndOfTheWorkAnswersTheCall) {
  auto previous = set_fatal_hook([](const FatalInfo&) {});
  const struct {
    const char* what;
    std::function<Prepared()> work;
    std::string answer;
  } cases[] = {
      {"an answer", [] { return Prepared(Reply(Json(1))); }, "ok: 1"},
      {"a refusal", [] { return Prepared(Reply(std::unexpected("refused"))); }, "refused"},
      {"a throw", []() -> Prepared { throw std::runtime_error("boom"); }, "plugin:x|y failed: boom"},
      {"a throw of a non-exception", []() -> Prepared { throw 7; }, "plugin:x|y failed: unknown error"},
      {"a job", [] { return Prepared(BlockingJob([] { return Reply(Json("done")); })); }, "ok: \"done\""},
      {"a job that fails", [] { return Prepared(BlockingJob([]() -> Reply { fatal("boom"); })); },
       "task panicked with message \"boom\""},
      {"a job that throws", [] { return Prepared(BlockingJob([]() -> Reply { throw std::runtime_error("x"); })); },
       "task panicked with message \"x\""},
  };
  for (const auto& c : cases) EXPECT_EQ(test::error_of(on_worker(c.work)), c.answer) << c.what;
  EXPECT_EQ(test::error_of(on_worker([] { return Prepared(BlockingJob([]() -> Reply { fatal("boom"); })); },
                                     [](const JoinError& e) { return Reply(Json("joined: " + e.description)); })),
            "ok: \"joined: task panicked with message \\\"boom\\\"\"");
  set_fatal_hook(previous);
}

TEST(HandOff, AJobNoThreadCouldBeStartedForAnswersItsJoinFailure) {
  Runtime starved{1, 0, 4, [](std::function<void()>) {
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                  }};
  const auto job = [] { return Prepared(BlockingJob([] { return Reply(Json(1)); })); };
  EXPECT_TRUE(test::error_of(on_worker(job, join_error_answer, starved)).starts_with("could not start a thread: "));
  auto direct = test::call_and_wait(
      [&](Invocation call) { answer_blocking(starved, call.reply, [] { return Reply(Json(1)); }); }, "c");
  EXPECT_TRUE(test::error_of(direct).starts_with("could not start a thread: ")) << test::error_of(direct);
}

}  // namespace
}  // namespace board::shell
