#pragma once
// The shape of the board's own commands. An inline command replies at once on
// the delivering thread; a task command first decodes and checks its
// arguments on a worker (`Prepared` holding an early reply), or hands back the
// blocking job whose result becomes the reply.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/command_args.hpp"
#include "core/ipc.hpp"
#include "core/app_handle.hpp"
#include "shell/hand_off.hpp"

namespace board::shell {

using shell::BlockingJob;
using shell::Prepared;
using core::Reply;

using InlineCommand = Reply (*)(const core::CommandArgs&, core::AppHandle&);
using TaskCommand = Prepared (*)(const core::CommandArgs&, core::AppHandle&);

using JoinFailureReply = Reply (*)(const std::string& text);

struct CommandSpec {
  // Answers at once on the delivering thread.
  static constexpr CommandSpec inline_(std::string_view name, InlineCommand fn) { return {name, fn}; }
  // Checks its arguments on a worker, then its job runs on the blocking pool;
  // `join_failure` as below.
  static constexpr CommandSpec worker(std::string_view name, TaskCommand prepare,
                                      std::optional<std::string_view> join_failure,
                                      JoinFailureReply join_failure_reply = nullptr) {
    return {name, nullptr, prepare, join_failure, join_failure_reply};
  }

  std::string_view name;
  InlineCommand inline_fn = nullptr;  // set for inline commands
  TaskCommand prepare = nullptr;      // set for task commands
  // The answer when the blocking job cannot be joined (it failed, or no thread
  // could be started for it): "… task failed: {}" filled with the reason, as
  // the error, or as the text `join_failure_reply` answers with; none: null.
  std::optional<std::string_view> join_failure;
  JoinFailureReply join_failure_reply = nullptr;
};

inline Reply not_available_yet(std::string_view command) {
  return std::unexpected(std::string(command) + " is not available in this build yet");
}

}  // namespace board::shell
