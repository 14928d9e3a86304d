#include "wsl/operator_log.hpp"

#include <utility>

#include "core/json.hpp"
#include "wsl/wsl_process.hpp"

namespace board::wsl {

std::size_t json_line_bytes(std::string_view line) {
  std::size_t bytes = 3;  // the quotes and the comma after it
  for (const char c : line) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') bytes += 2;
    else if (u < 0x20) bytes += 6;  // \u00XX
    else bytes += 1;
  }
  return bytes;
}

std::string cut_log_line(std::string line, std::size_t limit) {
  if (line.size() <= limit) return line;
  std::size_t keep = limit;
  // Back to the start of a sequence the cut would split (three bytes at most).
  for (int back = 0; back < 3 && keep > 0 && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80; ++back) --keep;
  line.resize(keep);
  line += kLineCutMark;
  return line;
}

LogBatches::LogBatches(core::AppHandle& app, std::string_view event)
    : app_(app), event_(event), sender_(spawn_thread([this] { send_batches(); })) {}

LogBatches::~LogBatches() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  changed_.notify_all();
  sender_.join();
}

void LogBatches::add(std::string line) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return done_ || waiting_bytes_ < kLogBatchBytes; });
  waiting_bytes_ += json_line_bytes(line);
  waiting_.push_back(std::move(line));
  changed_.notify_all();
}

void LogBatches::send_batches() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return done_ || !waiting_.empty(); });
    // The first line of a batch waits a little for the ones after it.
    changed_.wait_for(lock, kLogBatchPeriod, [&] { return done_ || waiting_bytes_ >= kLogBatchBytes; });
    std::vector<std::string> batch = std::exchange(waiting_, {});
    waiting_bytes_ = 0;
    const bool last = done_;
    changed_.notify_all();
    lock.unlock();
    if (!batch.empty()) {
      Json lines = Json::array();
      for (auto& line : batch) lines.push_back(std::move(line));
      try {
        app_.emit(event_, lines);
      } catch (...) {
        // A lost batch does not stop the program whose log it is.
      }
    }
    lock.lock();
    if (last && waiting_.empty()) return;
    // At most one batch a period, whatever arrives.
    changed_.wait_for(lock, kLogBatchPeriod, [&] { return done_; });
  }
}

}  // namespace board::wsl
