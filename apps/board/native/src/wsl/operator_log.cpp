#include "wsl/operator_log.hpp"

#include <algorithm>
#include <utility>

#include "core/json.hpp"
#include "wsl/wsl_process.hpp"

namespace board::wsl {

namespace {

std::size_t json_char_bytes(char c) {
  if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') return 2;
  if (static_cast<unsigned char>(c) < 0x20) return 6;  // \u00XX
  return 1;
}

}  // namespace

std::size_t json_line_bytes(std::string_view line) {
  std::size_t bytes = 3;  // the quotes and the comma after it
  for (const char c : line) bytes += json_char_bytes(c);
  return bytes;
}

std::size_t json_prefix_within(std::string_view text, std::size_t budget) {
  std::size_t cost = 0;
  std::size_t fits = 0;  // the longest prefix that ends before a character's first byte
  std::size_t end = 0;
  for (; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) fits = end;
    cost += json_char_bytes(text[end]);
    if (cost > budget) break;
  }
  if (end == text.size()) return end;
  // A run of stray continuation bytes has no character to keep whole: it is cut anywhere.
  const bool stray = fits == 0 && (static_cast<unsigned char>(text[0]) & 0xC0) == 0x80;
  return stray ? end : fits;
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

std::vector<std::string> batch_pieces(std::string line) {
  std::vector<std::string> pieces;
  if (json_line_bytes(line) + kBatchFraming <= kLogBatchBytes) {
    pieces.push_back(std::move(line));
    return pieces;
  }
  for (std::string_view rest = line; !rest.empty();) {
    const std::size_t take = std::max<std::size_t>(1, json_prefix_within(rest, kLogBatchBytes - 3 - kBatchFraming));
    pieces.emplace_back(rest.substr(0, take));
    rest.remove_prefix(take);
  }
  return pieces;
}

void LogBatches::add(std::string line) {
  for (auto& piece : batch_pieces(std::move(line))) {
    const std::size_t cost = json_line_bytes(piece);
    std::unique_lock lock(mutex_);
    if (waiting_bytes_ + cost + kBatchFraming > kLogBatchBytes) {
      full_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return done_ || waiting_bytes_ + cost + kBatchFraming <= kLogBatchBytes; });
    }
    waiting_bytes_ += cost;
    waiting_.push_back(std::move(piece));
    changed_.notify_all();
  }
}

void LogBatches::send_batches() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return done_ || !waiting_.empty(); });
    // The first line of a batch waits a little for the ones after it.
    changed_.wait_for(lock, kLogBatchPeriod, [&] { return done_ || full_; });
    std::vector<std::string> batch = std::exchange(waiting_, {});
    waiting_bytes_ = 0;
    full_ = false;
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
