#pragma once
// How a call's work leaves the delivering thread: onto a worker and, for work
// that may block, on from there to the blocking pool. However the work ends
// (an answer, an exception, a job that cannot be joined), the call gets its
// one answer, sent through its reply channel to the main loop.
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "core/ipc.hpp"
#include "shell/runtime.hpp"

namespace board::shell {

// Work that may block; its result is the answer.
using BlockingJob = std::function<core::Reply()>;
// What checked work hands back: the answer itself, or the job that makes it.
using Prepared = std::variant<core::Reply, BlockingJob>;
// The answer when a blocking job cannot be joined: it failed, or no thread
// could be started for it.
using JoinAnswer = std::function<core::Reply(const JoinError&)>;

// The join failure's description as the error.
core::Reply join_error_answer(const JoinError& error);

// Runs `body`; anything it throws answers "<command> failed: <what>", when
// nothing has answered yet.
void guard_call(const core::ReplyChannel& reply, std::string_view command, const std::function<void()>& body);

// Runs `work` on a worker, guarded as `guard_call` does, and answers what it
// hands back: an answer at once, a job through `answer_blocking`.
void answer_on_worker(Runtime& runtime, core::ReplyChannel reply, std::string command, std::function<Prepared()> work,
                      JoinAnswer join_answer = join_error_answer);

// Runs `job` on the blocking pool and answers its result, or `join_answer` of
// its join failure.
void answer_blocking(Runtime& runtime, core::ReplyChannel reply, BlockingJob job,
                     JoinAnswer join_answer = join_error_answer);

}  // namespace board::shell
