#include "app/crash_hook.hpp"

#include <atomic>

#include "app/app_context.hpp"
#include "core/env.hpp"
#include "core/file_writer.hpp"

namespace board::app {

namespace fs = std::filesystem;

namespace {
// Process-wide: keeps names unique when two errors share a millisecond.
std::atomic<std::uint64_t> crash_count{0};
}  // namespace

std::string crash_file_name(std::chrono::system_clock::time_point when, std::uint64_t count) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  return std::to_string(ms < 0 ? 0 : ms) + "-" + std::to_string(count) + ".json";
}

OrderedJson crash_record(const core::FatalInfo& info) {
  OrderedJson record = OrderedJson::object();
  record["location"] = info.file + ":" + std::to_string(info.line) + ":" + std::to_string(info.column);
  record["message"] = info.has_message ? info.message : "panicked with a non-string payload";
  record["thread"] = info.thread.empty() ? "unnamed" : info.thread;
  record["version"] = kVersion;
  return record;
}

std::optional<fs::path> write_crash_file(const core::FatalInfo& info, const fs::path& home,
                                         std::chrono::system_clock::time_point when) {
  // Runs inside a dying thread: nothing here may throw or print.
  try {
    const fs::path dir = home / ".orlim" / "crash";
    // Replace, not throw, on text that is not UTF-8: the record must still be written.
    const std::string text = crash_record(info).dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
    const fs::path file = dir / crash_file_name(when, crash_count.fetch_add(1, std::memory_order_seq_cst));
    std::error_code ec;
    fs::create_directories(dir, ec);  // a failure shows up as a failed write below
    if (!core::write_file_atomically(file, text)) return std::nullopt;
    return file;
  } catch (...) {
    return std::nullopt;
  }
}

void crash_report_hook(const core::FatalHook& previous, const core::FatalInfo& info) {
  if (auto home = core::env_non_empty("HOME")) write_crash_file(info, *home, std::chrono::system_clock::now());
  if (previous) previous(info);
}

void install_crash_hook() {
  core::FatalHook previous = core::take_fatal_hook();
  core::set_fatal_hook([previous](const core::FatalInfo& info) { crash_report_hook(previous, info); });
}

}  // namespace board::app
