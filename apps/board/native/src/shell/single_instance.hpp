#pragma once
// One running board per user session: a later launch hands its arguments and
// working folder to the running one over a per-user socket, then exits.
#include <glib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/input_limits.hpp"

namespace board::shell {

struct SecondLaunch {
  std::vector<std::string> args;
  std::string cwd;
  bool operator==(const SecondLaunch&) const = default;
};

// The largest hand-over message, in bytes.
inline constexpr std::size_t kMaxHandOver = core::limits::kHandOverMessage;
// How many clients are read at once, and accepted in one turn of the loop.
inline constexpr std::size_t kHandOverClients = core::limits::kHandOverClients;
inline constexpr int kAcceptsPerWake = 8;
// What a later launch sends once the board has answered "1": the launch is
// carried out only then. The board waits for it as long as the launch waits
// in all, and a little more, so that a commit sent in time is never missed.
inline constexpr std::string_view kHandOverCommit = "commit\n";
inline constexpr std::chrono::milliseconds kCommitWait = core::limits::kHandOverAnswerTime + std::chrono::seconds(1);

// One JSON line; text that is not UTF-8 is repaired with U+FFFD.
std::string encode_second_launch(const SecondLaunch& launch);
// Refuses anything but {"args": [strings], "cwd": string}, nesting past the
// JSON depth limit and members given twice.
std::expected<SecondLaunch, std::string> decode_second_launch(std::string_view text);

std::filesystem::path single_instance_socket_path(std::string_view identifier);

enum class HandOver {
  no_instance,  // nothing answers on the socket: this launch is the first
  delivered,    // the running board took the launch
  refused,      // a board runs but this launch could not be handed over (see `error`)
};
struct HandOverResult {
  HandOver outcome;
  std::string error;
};
// Delivered only when the board took the launch and this launch confirmed it
// in time (kHandOverCommit); any other outcome is never carried out later.
HandOverResult forward_to_running_instance(const std::filesystem::path& socket, const SecondLaunch& launch);

struct ListenError {
  bool another_instance = false;  // a live board answers on the socket, which is left alone
  std::string text;
};

class InstanceListener {
 public:
  // A client has `read_limit` to send its whole hand-over. `context` null is
  // a context of the listener's own, run on a thread of its own from
  // `listen` on, so that no hand-over is read on the window's loop.
  explicit InstanceListener(std::chrono::milliseconds read_limit = core::limits::kHandOverTime,
                            GMainContext* context = nullptr);
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;
  ~InstanceListener();

  // Binds the socket, replacing only a stale one; `on_launch` runs on the
  // context's thread, for a launch that confirmed its hand-over. Clients are
  // read there without blocking, at most kHandOverClients at once, each with
  // kMaxHandOver bytes and `read_limit`.
  std::expected<void, ListenError> listen(const std::filesystem::path& socket,
                                          std::function<void(SecondLaunch)> on_launch);

 private:
  struct Client;
  void accept_client();
  void start_timer(int fd, std::chrono::milliseconds limit);
  void client_timed_out(int fd);
  void read_client(int fd);
  void finish_client(int fd, std::string_view ack);

  std::chrono::milliseconds read_limit_;
  GMainContext* context_;
  GMainContext* owned_context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  int fd_ = -1;
  GSource* watch_ = nullptr;
  std::filesystem::path path_;
  unsigned long long inode_ = 0;
  std::function<void(SecondLaunch)> on_launch_;
  std::map<int, std::unique_ptr<Client>> clients_;
  std::uint64_t next_serial_ = 0;

 public:
  // The clients being read now.
  std::size_t client_count() const { return clients_.size(); }
};

// What a launch does after a step of the claim: end with `exit_code`, or go
// on; `line` is for standard error when not empty.
struct InstanceVerdict {
  std::optional<int> exit_code;
  std::string line;
  bool operator==(const InstanceVerdict&) const = default;
};
// Handed over: this launch's work is done. Refused: a board runs, so never a
// second window, whatever went wrong. Nothing answers: this launch listens.
InstanceVerdict after_hand_over(const HandOverResult& handed);
// Another board answers: this launch ends; any other failure leaves this board
// running without the hand-over.
InstanceVerdict after_listen(const std::expected<void, ListenError>& listening);

// Hands this launch (`args` and the working folder) to the board that answers
// on `socket` and ends the process as `after_hand_over` says; else `listener`
// takes later launches for `on_launch`, or the process ends as `after_listen` says.
void claim_single_instance(InstanceListener& listener, const std::filesystem::path& socket,
                           std::vector<std::string> args, std::function<void(SecondLaunch)> on_launch);

}  // namespace board::shell
