#pragma once
// One call from the page and its single reply.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace board::core {

using Reply = std::expected<Json, std::string>;

// Where a call came from: the calling window's label and its top-level page.
struct Origin {
  std::string window_label;
  std::string url;
};

// Accepts exactly one reply; later ones are dropped. Safe to move between threads.
class ReplyChannel {
 public:
  using Sink = std::function<void(Reply)>;
  ReplyChannel() = default;
  explicit ReplyChannel(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

  void send(Reply reply) const {
    if (state_ && !state_->used.exchange(true)) state_->sink(std::move(reply));
  }
  void ok(Json value) const { send(std::move(value)); }
  void fail(std::string message) const { send(std::unexpected(std::move(message))); }
  bool used() const { return state_ && state_->used.load(); }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    Sink sink;
    std::atomic<bool> used{false};
  };
  std::shared_ptr<State> state_;
};

// A member the page gave twice: `argument` is the argument it lies in (the
// argument itself when `member` equals it at the top level).
struct DuplicateMember {
  std::string argument;
  std::string member;
  bool operator==(const DuplicateMember&) const = default;
};

struct Invocation {
  std::string command;
  Json args = Json::object();        // the JSON argument object
  std::optional<std::string> bytes;  // set instead of args for a raw-bytes payload
  Origin origin;
  ReplyChannel reply;
  std::vector<DuplicateMember> duplicates;  // what the message's reader saw; the decoder refuses them
};

}  // namespace board::core
