#pragma once
// The logs the operator watches (the setup's, the WSL bootstrap's): their
// lines go to the page in batches, and a line too long to show is cut with a
// mark that says so.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/app_handle.hpp"
#include "core/input_limits.hpp"

namespace board::wsl {

// How long a line may wait to be sent with the lines after it: at most four
// batches a second reach the page, however fast lines come.
inline constexpr std::chrono::milliseconds kLogBatchPeriod{250};
// How many bytes one batch's JSON carries at most, each line counted as the
// event's JSON carries it (quotes, escapes and the comma after it, so an empty
// line costs 3, and the array's brackets): a writer with more waiting blocks
// (and so does the program, on its pipe) until they are sent, so a flood
// reaches the page at a pace it can take. A line too long for one batch goes
// in pieces, each a line of its own.
inline constexpr std::size_t kLogBatchBytes = 64 * 1024;
// The array's brackets less the comma the last line does not have.
inline constexpr std::size_t kBatchFraming = 1;

// What ends a line that was cut at `limits::kSetupLine` bytes.
inline constexpr std::string_view kLineCutMark = "\xE2\x80\xA6 [line cut at 1 MiB]";

// What one line adds to a batch's JSON.
std::size_t json_line_bytes(std::string_view line);

// How many bytes from the start of `text` fit in `budget` bytes of a JSON
// string's escaped body, never ending inside a UTF-8 sequence.
std::size_t json_prefix_within(std::string_view text, std::size_t budget);

// The line as the batches carry it: itself, or when its JSON would not fit a
// batch, pieces that each do, never split inside a UTF-8 sequence.
std::vector<std::string> batch_pieces(std::string line);

// A line longer than `limit` bytes cut to at most that many (never inside a
// UTF-8 sequence) and ended with kLineCutMark; a shorter one as it is.
std::string cut_log_line(std::string line, std::size_t limit = core::limits::kSetupLine);

// Sends the lines given to it as one `event` (an array of lines) per batch,
// from a thread of its own; what is left is sent when it is dropped. `add`
// waits while the batch waiting has no room for the line. A failed send is dropped.
class LogBatches {
 public:
  LogBatches(core::AppHandle& app, std::string_view event);
  ~LogBatches();
  LogBatches(const LogBatches&) = delete;
  LogBatches& operator=(const LogBatches&) = delete;

  void add(std::string line);

 private:
  void send_batches();

  core::AppHandle& app_;
  std::string event_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> waiting_;
  std::size_t waiting_bytes_ = 0;
  bool full_ = false;  // a writer waits for room
  bool done_ = false;
  std::thread sender_;
};

}  // namespace board::wsl
