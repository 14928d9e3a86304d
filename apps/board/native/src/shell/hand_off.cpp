/*
 * Moves a call's work off its thread and sends the outcome back through the call's reply channel.
 * The checking part runs on a worker and yields either the answer, sent at once, or a job that
 * goes on to the blocking pool. The worker task keeps only a reference to the runtime, so the
 * runtime must outlive it.
 */
#include "shell/hand_off.hpp"

#include <optional>

namespace board::shell {

namespace {

std::string failure_text(std::string_view command, std::string_view what) {
  return std::string(command) + " failed: " + std::string(what);
}

}  // namespace

core::Reply join_error_answer(const JoinError& error) { return std::unexpected(error.description); }

void guard_call(const core::ReplyChannel& reply, std::string_view command, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    reply.fail(failure_text(command, e.what()));
  } catch (...) {
    reply.fail(failure_text(command, "unknown error"));
  }
}

void answer_on_worker(Runtime& runtime, core::ReplyChannel reply, std::string command, std::function<Prepared()> work,
                      JoinAnswer join_answer) {
  runtime.spawn([&runtime, reply = std::move(reply), command = std::move(command), work = std::move(work),
                 join_answer = std::move(join_answer)]() mutable {
    std::optional<Prepared> prepared;
    guard_call(reply, command, [&] { prepared.emplace(work()); });
    // Empty only when the work threw, and guard_call has then answered already; going on would
    // leave no result to read.
    if (!prepared) return;
    if (auto* early = std::get_if<core::Reply>(&*prepared)) {
      reply.send(std::move(*early));
      return;
    }
    answer_blocking(runtime, std::move(reply), std::get<BlockingJob>(std::move(*prepared)), std::move(join_answer));
  });
}

void answer_blocking(Runtime& runtime, core::ReplyChannel reply, BlockingJob job, JoinAnswer join_answer) {
  // A job no thread could be started for fails to join like one that failed.
  runtime.spawn_blocking<core::Reply>(std::move(job), [reply = std::move(reply), join_answer = std::move(join_answer)](
                                                    std::expected<core::Reply, JoinError> joined) {
    // A joined job's result is sent even when it is itself an error; join_answer serves only a
    // failed join.
    reply.send(joined ? std::move(*joined) : join_answer(joined.error()));
  });
}

}  // namespace board::shell
